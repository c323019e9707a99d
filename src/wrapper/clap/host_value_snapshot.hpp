#pragma once

#include "wrapper/util/parameter_tables.hpp"

#include <cstdint>
#include <vector>

namespace vorn::wrapper::clap
{

// The value a CLAP host reads of every parameter (its unit value, modulation included), taken at
// one moment. A host that loads a state compares the values it knew with what it reads after
// the load only when asked to rescan; the snapshot taken before the load tells whether that is
// needed.
class HostValueSnapshot
{
public:
    // Main thread; allocates one entry per parameter.
    [[nodiscard]] static HostValueSnapshot take(const wrapper::util::ParameterTables& tables);

    // Whether any parameter now shows the host another value than at the snapshot.
    [[nodiscard]] bool differs_now(const wrapper::util::ParameterTables& tables) const;

private:
    // In the host's parameter order; the bits of each f32, so that equal bits mean the host reads
    // the very same value.
    std::vector<std::uint32_t> unit_bits_;
};

} // namespace vorn::wrapper::clap

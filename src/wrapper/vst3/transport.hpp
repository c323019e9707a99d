#pragma once

#include "transport_info.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <cstdint>

namespace vorn::wrapper::vst3
{

// The transport of a sub-block starting `block_start` samples into the host's block, from the
// host's process context (null: only the sample rate is known). Audio thread; no allocation.
[[nodiscard]] TransportInfo transport_for_sub_block(const abi::ProcessContext* context,
                                                    std::uint32_t block_start, float sample_rate);

} // namespace vorn::wrapper::vst3

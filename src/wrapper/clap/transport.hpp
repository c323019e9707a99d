#pragma once

#include "transport_info.hpp"
#include "wrapper/clap/abi/events.hpp"

#include <cstdint>

namespace vorn::wrapper::clap
{

// The TransportInfo of a sub-block that starts `offset` samples into the host's block, from the
// block's transport (null without one). Positions are advanced by the offset; loop ranges are
// not. Audio thread; never allocates.
[[nodiscard]] TransportInfo transport_for_sub_block(const abi::clap_event_transport* transport,
                                                    std::uint32_t offset, float sample_rate);

} // namespace vorn::wrapper::clap

#pragma once

#include "wrapper/clap/abi/events.hpp"

namespace vorn::wrapper::clap
{

// The host's event record as its full type, or null when the host's size says the record is too
// small for that type (so a short record is never read past its end).
template <typename Event>
[[nodiscard]] const Event* event_as(const abi::clap_event_header& header)
{
    if (header.size < sizeof(Event))
    {
        return nullptr;
    }
    return reinterpret_cast<const Event*>(&header);
}

} // namespace vorn::wrapper::clap

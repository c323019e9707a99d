#pragma once

#include "params/parameter_ref.hpp"

#include <cstdint>
#include <optional>

namespace vorn::wrapper::clap
{

// What stays the same for every event of one process call or parameter flush, found out once
// rather than per event: the setup's sample rate (absent without a setup), whether the calling
// thread is the host's main thread (asked at the first post) and the parameter of the last value
// or modulation event with its steps and voice modulation id, as automation mostly comes as runs
// of one parameter, and whether a note message was queued. One thread only.
struct EventScope
{
    std::optional<float> sample_rate;
    std::optional<bool> on_main_thread;
    std::uint32_t last_hash = 0;
    const params::ParameterRef* last_parameter = nullptr;
    // The last parameter's discrete_steps() as f32, or 1.0 without steps.
    float last_steps = 1.0f;
    std::optional<std::uint32_t> last_voice_mod_id;
    // Set when a note message was queued for the plug-in; the process walk starts it afresh for
    // each sub-block, whose notes it looks at only when there are any.
    bool notes_queued = false;
};

} // namespace vorn::wrapper::clap

#pragma once

#include <cstdint>

namespace vorn::wrapper::vst3
{

// Work the VST3 wrapper queues for the host's main thread (or the background worker): the
// plug-in's jobs; a small value copied through the main-thread queue. What the host and an open
// editor must hear of (a restart, a resize, changed values) is not queued: it waits as a flag of
// the instance's PendingNotices, which no full queue can drop.
struct Vst3MainTask
{
    enum class Kind : std::uint32_t
    {
        // Run the plug-in's queued jobs.
        RunPluginJob = 0,
    };

    Kind kind = Kind::RunPluginJob;

    static constexpr Vst3MainTask run_plugin_job() { return {Kind::RunPluginJob}; }

    friend bool operator==(const Vst3MainTask&, const Vst3MainTask&) = default;
};

} // namespace vorn::wrapper::vst3

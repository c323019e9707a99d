#pragma once

#include <cstdint>

namespace vorn::wrapper::clap
{

// One task queued for the host's main thread or the background worker: the plug-in's next job.
// What the host and an open editor must hear of (a latency change, a rescan, changed values) is
// not queued: it waits as a flag of the instance's PendingNotices, which no full queue can drop.
struct ClapMainTask
{
    enum class Kind : std::uint32_t
    {
        // Runs the plug-in's next queued job: one queued for the main thread, or with
        // `background` one queued for the background worker.
        RunPluginJob = 0,
    };

    Kind kind = Kind::RunPluginJob;
    bool background = false;
};

} // namespace vorn::wrapper::clap

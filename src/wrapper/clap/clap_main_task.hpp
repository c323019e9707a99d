#pragma once

#include <cstdint>

namespace vorn::wrapper::clap
{

// One task that must run on the host's main thread.
struct ClapMainTask
{
    enum class Kind : std::uint32_t
    {
        // Runs the plug-in's next queued job: with `hash` 0 one queued for the main thread, with
        // `hash` 1 one queued for the background worker.
        RunPluginJob = 0,
        // Tells an open editor that all parameters changed.
        AllParamsChanged = 1,
        // Tells an open editor that parameter `hash` now has the normalised `value`.
        ParamChanged = 2,
        // Tells an open editor that parameter `hash` now has the modulation offset `value`.
        ParamModChanged = 3,
        // Tells the host that the latency changed.
        LatencyUpdated = 4,
        // Tells the host that the voice count changed.
        VoiceInfoUpdated = 5,
        // Asks the host to read every parameter value again.
        ParamsRescan = 6,
    };

    Kind kind = Kind::RunPluginJob;
    std::uint32_t hash = 0;
    float value = 0.0f;
};

} // namespace vorn::wrapper::clap

#pragma once

#include <cstdint>

namespace vorn::wrapper::vst3
{

// Work the VST3 wrapper runs on the host's main thread; a small value copied through the
// main-thread queue.
struct Vst3MainTask
{
    enum class Kind : std::uint32_t
    {
        // Run the plug-in's queued jobs.
        RunPluginJob = 0,
        // Tell an open editor that every parameter changed.
        AllParamsChanged = 1,
        // Tell an open editor that one parameter changed (hash, value).
        ParamChanged = 2,
        // Ask the host to restart the component (flags).
        HostRestart = 3,
        // Ask the host's frame to resize the view to the editor's size.
        ResizeView = 4,
    };

    Kind kind = Kind::RunPluginJob;
    std::uint32_t hash = 0;
    float value = 0.0f;
    std::int32_t flags = 0;

    static constexpr Vst3MainTask run_plugin_job() { return {Kind::RunPluginJob}; }
    static constexpr Vst3MainTask all_params_changed() { return {Kind::AllParamsChanged}; }
    static constexpr Vst3MainTask param_changed(std::uint32_t hash, float value)
    {
        return {Kind::ParamChanged, hash, value};
    }
    static constexpr Vst3MainTask host_restart(std::int32_t flags)
    {
        return {Kind::HostRestart, 0, 0.0f, flags};
    }
    static constexpr Vst3MainTask resize_view() { return {Kind::ResizeView}; }

    friend bool operator==(const Vst3MainTask&, const Vst3MainTask&) = default;
};

} // namespace vorn::wrapper::vst3

#pragma once

#include <functional>

namespace vorn
{

// A unit of deferred plug-in work.
using PluginJob = std::function<void()>;

// The two posters a plug-in's make_editor is given: one runs a job on the host's main thread, one
// on the shared background worker. No plug-in of the suite posts jobs yet.
struct PluginJobExecutors
{
    std::function<void(PluginJob)> run_on_main_thread;
    std::function<void(PluginJob)> run_in_background;
};

} // namespace vorn

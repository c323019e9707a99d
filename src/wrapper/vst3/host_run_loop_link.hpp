#pragma once

#include "wrapper/vst3/abi/run_loop.hpp"

#include <memory>

namespace vorn::wrapper::vst3
{

class RunLoopHandler;

// Lets the host's run loop drive the library's main run loop: registers an event handler for the
// run loop's eventfd with the host's IRunLoop, so the host calls back on its main thread whenever
// a main-thread task was queued. Unregisters and releases everything when destroyed. Main thread.
class HostRunLoopLink
{
public:
    // Absent when `host_object` offers no IRunLoop or refuses the registration.
    [[nodiscard]] static std::unique_ptr<HostRunLoopLink> connect(abi::FUnknown* host_object);
    ~HostRunLoopLink();
    HostRunLoopLink(const HostRunLoopLink&) = delete;
    HostRunLoopLink& operator=(const HostRunLoopLink&) = delete;

private:
    HostRunLoopLink(abi::IRunLoop* run_loop, RunLoopHandler* handler);

    abi::IRunLoop* run_loop_;
    RunLoopHandler* handler_;
};

// The IRunLoop that `host_object` offers, as a counted reference the caller releases; null when
// the object is null or offers none.
[[nodiscard]] abi::IRunLoop* query_run_loop(abi::FUnknown* host_object);

// Runs the main-thread tasks that wait for a wake-up when called on the main thread. Every
// main-thread host call does this first, so tasks queued from other threads also run for a host
// that offers no run loop (or before it offers one); a host call that comes from inside a call of
// ours into the host (event_loop::HostCallScope) leaves them for the next one. Any thread; costs
// one atomic load while nothing waits. Never call it from the audio thread's entry points.
void perform_pending_main_thread_tasks();

} // namespace vorn::wrapper::vst3

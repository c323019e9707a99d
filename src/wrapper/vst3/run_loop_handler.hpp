#pragma once

#include "wrapper/vst3/abi/run_loop.hpp"

#include <atomic>

namespace vorn::wrapper::vst3
{

// What a host's IRunLoop calls back on its main thread: an IEventHandler for one file descriptor,
// or an ITimerHandler. Either drives the library's main run loop: a readable fd runs that fd's
// watches, a tick the due timers (which poll the watched fds while no driver is connected); both
// then perform the signalled sources. Reference-counted: made with one reference for its owner,
// the host takes its own while the handler is registered, freed at 0.
class RunLoopHandler
{
public:
    // An IEventHandler for `fd`.
    [[nodiscard]] static RunLoopHandler* for_fd(int fd);
    // An ITimerHandler.
    [[nodiscard]] static RunLoopHandler* for_timer();

    RunLoopHandler(const RunLoopHandler&) = delete;
    RunLoopHandler& operator=(const RunLoopHandler&) = delete;

    [[nodiscard]] abi::IEventHandler* event_handler()
    {
        return reinterpret_cast<abi::IEventHandler*>(this);
    }
    [[nodiscard]] abi::ITimerHandler* timer_handler()
    {
        return reinterpret_cast<abi::ITimerHandler*>(this);
    }
    // Gives up the owner's reference.
    void release() noexcept;

private:
    struct Methods;

    RunLoopHandler(const abi::FUnknownVtbl* vtbl, int fd) : vtbl_(vtbl), fd_(fd) {}

    // First, so that the object's address is the interface pointer.
    const abi::FUnknownVtbl* vtbl_;
    std::atomic<abi::uint32> ref_count_{1};
    // -1 for a timer.
    int fd_;
};

} // namespace vorn::wrapper::vst3

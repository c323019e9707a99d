#pragma once

namespace vorn::event_loop
{

// Marks the calling thread as being inside a call from a wrapper into the host (restartComponent,
// request_restart, a component handler's edits and the like) while the scope lives. Hosts call
// back into the plug-in from inside such calls, and a main-thread task run there could call the
// same host function again, nested in itself: while a scope is active the wrappers do not run
// main-thread tasks on this thread but leave them queued, and the main-thread queues' drains leave
// theirs for the next pass (defer_drain). Scopes nest. Only the host's main thread opens scopes;
// any thread may ask (active answers false on every other thread). Never waits or allocates.
class HostCallScope
{
public:
    HostCallScope() noexcept;
    // When the outermost scope ends after a drain was deferred, wakes the main run loop, so that
    // the deferred tasks run at its next pass (or at the next host call that drains it).
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

    // Whether a call into the host is in progress on this thread.
    [[nodiscard]] static bool active() noexcept;
    // A drain left its tasks queued because a call into the host is in progress on this thread:
    // the run loop is woken once the outermost call has returned.
    static void defer_drain() noexcept;
};

} // namespace vorn::event_loop

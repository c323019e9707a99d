#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace vorn::event_loop
{

// Marks the calling thread as being inside a call from a wrapper into the host (restartComponent,
// request_restart, a component handler's edits and the like) while the scope lives. Hosts call
// back into the plug-in from inside such calls, and a main-thread task run there could call the
// same host function again, nested in itself: while a scope is active the wrappers do not run
// main-thread work on this thread but leave it for later, and the main-thread queues' drains leave
// theirs for later too (defer_drain). Scopes nest. Only the host's main thread opens scopes; any
// thread may ask (active answers false on every other thread). The constructor and destructor
// never wait or allocate.
//
// What was left is picked up by resume_deferred once the outermost call has returned, whichever
// instance of the library made it: the scope is library-wide (the host runs its loop inside one
// instance's call and serves another's there), so the work each instance left is remembered here
// too. Make calls into the host with call_into_host, which does both.
class HostCallScope
{
public:
    HostCallScope() noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

    // Whether a call into the host is in progress on this thread.
    [[nodiscard]] static bool active() noexcept;
    // A drain left its tasks queued (its source signalled again) because a call into the host is
    // in progress on this thread: the run loop performs them once the outermost call has returned.
    static void defer_drain() noexcept;
    // Main thread, inside a scope: `resume` runs once the outermost call has returned (it asks
    // the instance's host for a callback again, say). May allocate.
    static void defer(std::function<void()> resume);
    // Main thread, after a call into the host: once no call is in progress any more, runs every
    // `resume` deferred meanwhile and performs the run loop's sources that are signalled (the
    // drains deferred, tasks queued from inside the call), right here, outside every call into
    // the host, so that nothing waits for a later entry that may never come. Inside an outer call
    // it does nothing: that call's own resume_deferred does it.
    static void resume_deferred();
};

// Makes one call into the host on the main thread, inside a HostCallScope, then resumes the work
// left meanwhile (HostCallScope::resume_deferred). Answers what the call answers.
template <class Call>
std::invoke_result_t<Call&> call_into_host(Call&& call)
{
    using Result = std::invoke_result_t<Call&>;
    if constexpr (std::is_void_v<Result>)
    {
        {
            const HostCallScope in_host;
            call();
        }
        HostCallScope::resume_deferred();
    }
    else
    {
        Result result = [&]
        {
            const HostCallScope in_host;
            return call();
        }();
        HostCallScope::resume_deferred();
        return result;
    }
}

} // namespace vorn::event_loop

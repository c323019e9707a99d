/*
 * Fills in the interface tables behind the host's main-thread objects, so each object's own
 * address can be handed to the plug-in as its interface pointer. Every component handler method
 * funnels into one recorder that appends the call, counts nesting and runs the test's hooks. Run
 * loop methods record or drop a handler, holding a reference while it is recorded, and then run
 * the test's inside_calls script. The host context and the plug frame answer IRunLoop by
 * delegating to their loop. Tests drive that loop by hand through pump, pump_until and
 * pump_until_idle, and the frame's resizeView either runs a script or follows take_size.
 */
#include "host_interfaces.hpp"

#include <algorithm>
#include <limits>

#include <poll.h>

namespace test_host::vst3
{
namespace
{

// Answers IComponentHandler and FUnknown; any other iid gets null and kNoInterface.
abi::tresult query_handler(void* self, const char* iid, void** out)
{
    return query_host_object(static_cast<ComponentHandler*>(self), iid, out,
                             {abi::iids::IComponentHandler});
}

// Records the call, then runs the test's scripts inside it (copies: a script may replace them).
abi::tresult handle(void* self, const HandlerCall& call)
{
    auto& handler = *static_cast<ComponentHandler*>(self);
    handler.calls.push_back(call);
    // A call counts as nested when it arrives while an earlier one is still inside its hooks, as
    // when on_restart or during_call makes the plug-in call the handler again; recording comes
    // first, so calls keeps the order of arrival.
    if (handler.calls_in_progress > 0)
    {
        ++handler.nested_calls;
    }
    ++handler.calls_in_progress;
    if (call.kind == HandlerCall::Kind::RestartComponent)
    {
        if (const auto on_restart = handler.on_restart)
        {
            on_restart(call.flags);
        }
    }
    if (const auto during_call = handler.during_call)
    {
        during_call(call);
    }
    // Lowered only once both hooks have returned, so calls made from inside them see it above
    // zero; the answer is kResultOk whatever the hooks did.
    --handler.calls_in_progress;
    return abi::kResultOk;
}

// Each lambda turns one handler method into a HandlerCall: begin and end carry the id, perform
// also the value, restart only the flags.
const abi::IComponentHandlerVtbl handler_vtbl{
    {&query_handler, &add_ref_host_object<ComponentHandler>,
     &release_host_object<ComponentHandler>},
    [](void* self, abi::ParamID id) {
        return handle(self, {HandlerCall::Kind::BeginEdit, id, 0.0, 0});
    },
    [](void* self, abi::ParamID id, abi::ParamValue value) {
        return handle(self, {HandlerCall::Kind::PerformEdit, id, value, 0});
    },
    [](void* self, abi::ParamID id) {
        return handle(self, {HandlerCall::Kind::EndEdit, id, 0.0, 0});
    },
    [](void* self, abi::int32 flags) {
        return handle(self, {HandlerCall::Kind::RestartComponent, 0, 0.0, flags});
    }};

abi::tresult query_run_loop(void* self, const char* iid, void** out)
{
    return query_host_object(static_cast<HostRunLoop*>(self), iid, out, {abi::iids::IRunLoop});
}

HostRunLoop& run_loop_of(void* self)
{
    return *static_cast<HostRunLoop*>(self);
}

const abi::IRunLoopVtbl run_loop_vtbl{
    {&query_run_loop, &add_ref_host_object<HostRunLoop>, &release_host_object<HostRunLoop>},
    [](void* self, abi::IEventHandler* handler, abi::FileDescriptor fd)
    {
        // A null handler is turned away before the loop is touched, so no script runs for it.
        if (handler == nullptr)
        {
            return abi::kInvalidArgument;
        }
        HostRunLoop& loop = run_loop_of(self);
        // A refused descriptor is neither recorded nor referenced, yet the script still runs
        // before kResultFalse goes back.
        if (loop.refuses_fd && loop.refuses_fd(fd))
        {
            loop.run_script(HostRunLoop::Call::RegisterEventHandler, fd);
            return abi::kResultFalse;
        }
        // The loop's own reference on the handler, given back on unregistration, lets tests check
        // that the counts balance.
        handler->vtbl->unknown.addRef(handler);
        loop.registrations.push_back({handler, fd});
        loop.run_script(HostRunLoop::Call::RegisterEventHandler, fd);
        return abi::kResultOk;
    },
    [](void* self, abi::IEventHandler* handler)
    {
        HostRunLoop& loop = run_loop_of(self);
        auto& registrations = loop.registrations;
        // Only the first entry for this handler is removed; an unknown handler runs the script
        // with -1 and answers kResultFalse.
        const auto found =
            std::find_if(registrations.begin(), registrations.end(),
                         [&](const auto& registration) { return registration.handler == handler; });
        if (found == registrations.end())
        {
            loop.run_script(HostRunLoop::Call::UnregisterEventHandler, -1);
            return abi::kResultFalse;
        }
        // Read before erase invalidates the iterator, so the script hears the descriptor the
        // handler was registered for.
        const abi::FileDescriptor fd = found->fd;
        registrations.erase(found);
        handler->vtbl->unknown.release(handler);
        loop.run_script(HostRunLoop::Call::UnregisterEventHandler, fd);
        return abi::kResultOk;
    },
    [](void* self, abi::ITimerHandler* handler, abi::TimerInterval milliseconds)
    {
        if (handler == nullptr)
        {
            return abi::kInvalidArgument;
        }
        HostRunLoop& loop = run_loop_of(self);
        if (loop.refuse_timers)
        {
            loop.run_script(HostRunLoop::Call::RegisterTimer, -1);
            return abi::kResultFalse;
        }
        handler->vtbl->unknown.addRef(handler);
        // The timer's clock starts at registration, so its first onTimer comes no earlier than one
        // interval later.
        loop.timers.push_back(
            {handler, std::chrono::milliseconds(milliseconds), std::chrono::steady_clock::now()});
        loop.run_script(HostRunLoop::Call::RegisterTimer, -1);
        return abi::kResultOk;
    },
    [](void* self, abi::ITimerHandler* handler)
    {
        HostRunLoop& loop = run_loop_of(self);
        auto& timers = loop.timers;
        const auto found =
            std::find_if(timers.begin(), timers.end(),
                         [&](const auto& timer) { return timer.handler == handler; });
        if (found == timers.end())
        {
            loop.run_script(HostRunLoop::Call::UnregisterTimer, -1);
            return abi::kResultFalse;
        }
        timers.erase(found);
        handler->vtbl->unknown.release(handler);
        loop.run_script(HostRunLoop::Call::UnregisterTimer, -1);
        return abi::kResultOk;
    }};

abi::tresult query_context(void* self, const char* iid, void** out)
{
    auto* context = static_cast<HostContext*>(self);
    // Only IRunLoop is delegated, and only when a loop was given; the loop's query counts the
    // reference on the loop, not on the context. Anything but FUnknown otherwise gets
    // kNoInterface.
    if (context->run_loop != nullptr && abi::iid_equal(iid, abi::iids::IRunLoop) && out != nullptr)
    {
        return query_run_loop(context->run_loop, iid, out);
    }
    return query_host_object(context, iid, out, {});
}

const abi::FUnknownVtbl context_vtbl{&query_context, &add_ref_host_object<HostContext>,
                                     &release_host_object<HostContext>};

abi::tresult query_frame(void* self, const char* iid, void** out)
{
    auto* frame = static_cast<PlugFrame*>(self);
    // As with the context, IRunLoop comes from the loop; the frame itself answers IPlugFrame and
    // FUnknown.
    if (frame->run_loop != nullptr && abi::iid_equal(iid, abi::iids::IRunLoop) && out != nullptr)
    {
        return query_run_loop(frame->run_loop, iid, out);
    }
    return query_host_object(frame, iid, out, {abi::iids::IPlugFrame});
}

const abi::IPlugFrameVtbl frame_vtbl{
    {&query_frame, &add_ref_host_object<PlugFrame>, &release_host_object<PlugFrame>},
    [](void* self, abi::IPlugView* view, abi::ViewRect* rect)
    {
        // A null rect is refused before anything is recorded.
        if (rect == nullptr)
        {
            return abi::kInvalidArgument;
        }
        auto* frame = static_cast<PlugFrame*>(self);
        // Recorded even when the script or resize_answer then turns the size down.
        frame->resizes.push_back({view, *rect});
        if (frame->resize_script)
        {
            // A copy: the script may replace itself.
            const auto script = frame->resize_script;
            return script(view, *rect);
        }
        // A refusing answer, or a null view that take_size could not ask for getSize, returns
        // resize_answer without taking the size.
        if (frame->resize_answer != abi::kResultOk || view == nullptr)
        {
            return frame->resize_answer;
        }
        return frame->take_size(view, *rect);
    }};

} // namespace

ComponentHandler::ComponentHandler() : vtbl(&handler_vtbl) {}

std::vector<abi::int32> ComponentHandler::restarts() const
{
    std::vector<abi::int32> flags;
    for (const auto& call : calls)
    {
        if (call.kind == HandlerCall::Kind::RestartComponent)
        {
            flags.push_back(call.flags);
        }
    }
    return flags;
}

HostRunLoop::HostRunLoop() : vtbl(&run_loop_vtbl) {}

// in_script keeps calls caused by the script itself, say the plug-in registering again from inside
// it, from running the script a second time; it is cleared afterwards so the next outside call
// runs it.
void HostRunLoop::run_script(Call call, abi::FileDescriptor fd)
{
    if (in_script || !inside_calls)
    {
        return;
    }
    in_script = true;
    // A copy: the script may replace itself.
    const auto script = inside_calls;
    script(call, fd);
    in_script = false;
}

int HostRunLoop::run_pending()
{
    int called = 0;
    // A copy, each entry checked before its call: a handler may unregister any of them.
    const auto current = registrations;
    for (const auto& registration : current)
    {
        // Skips a handler that an earlier callback in this pass unregistered; handler and fd must
        // both match.
        const bool registered = std::any_of(registrations.begin(), registrations.end(),
                                            [&](const auto& entry) {
                                                return entry.handler == registration.handler &&
                                                       entry.fd == registration.fd;
                                            });
        // A zero timeout only looks: a descriptor counts when readable, hung up or in error, and
        // gets one onFDIsSet per pass however much is pending.
        pollfd fd{registration.fd, POLLIN, 0};
        if (registered && ::poll(&fd, 1, 0) == 1 &&
            (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            registration.handler->vtbl->onFDIsSet(registration.handler, registration.fd);
            ++called;
        }
    }
    return called;
}

int HostRunLoop::run_due_timers()
{
    int called = 0;
    // One now serves the whole pass and becomes last_run, so a late timer gets one call, not
    // several: 16 ms interval, last run 40 ms ago, gives one call and the next due 16 ms after
    // now.
    const auto now = std::chrono::steady_clock::now();
    std::vector<abi::ITimerHandler*> due;
    for (Timer& timer : timers)
    {
        if (now - timer.last_run >= timer.interval)
        {
            timer.last_run = now;
            due.push_back(timer.handler);
        }
    }
    for (abi::ITimerHandler* handler : due)
    {
        // A handler may unregister any timer, its own included.
        if (std::any_of(timers.begin(), timers.end(),
                        [&](const Timer& timer) { return timer.handler == handler; }))
        {
            handler->vtbl->onTimer(handler);
            ++called;
        }
    }
    return called;
}

int HostRunLoop::pump()
{
    // The counts add: two readable descriptors and one due timer give 3.
    return run_pending() + run_due_timers();
}

bool HostRunLoop::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + limit;
    // done is checked before any wait, so a condition already true returns at once without
    // pumping.
    while (!done())
    {
        const auto now = steady_clock::now();
        if (now >= deadline)
        {
            return false;
        }
        // Waits for a registered descriptor, at most until the next timer is due or the limit.
        auto wake = deadline;
        for (const Timer& timer : timers)
        {
            wake = std::min(wake, timer.last_run + timer.interval);
        }
        // Rounded up, so poll does not wake just short of the due time and spin: 2.3 ms becomes 3
        // ms; an overdue timer gives 0.
        const auto wait =
            std::chrono::ceil<milliseconds>(std::max(wake - now, steady_clock::duration::zero()));
        std::vector<pollfd> polled;
        for (const Registration& registration : registrations)
        {
            polled.push_back({registration.fd, POLLIN, 0});
        }
        // poll's result is ignored because pump checks every descriptor and timer again itself;
        // with no registrations poll simply sleeps for the wait.
        static_cast<void>(::poll(polled.data(), polled.size(),
                                 static_cast<int>(std::min<milliseconds::rep>(
                                     wait.count(), std::numeric_limits<int>::max()))));
        pump();
    }
    return true;
}

std::optional<int> HostRunLoop::pump_until_idle(int max_passes)
{
    // Counts only passes that called something: a first pass calling nothing gives 0, and
    // max_passes 3 with every pass busy gives nullopt.
    for (int passes = 0; passes < max_passes; ++passes)
    {
        if (pump() == 0)
        {
            return passes;
        }
    }
    return std::nullopt;
}

HostContext::HostContext(HostRunLoop* loop) : vtbl(&context_vtbl), run_loop(loop) {}

PlugFrame::PlugFrame(HostRunLoop* loop) : vtbl(&frame_vtbl), run_loop(loop) {}

abi::tresult PlugFrame::take_size(abi::IPlugView* view, const abi::ViewRect& rect)
{
    abi::ViewRect current{};
    // A failing getSize stops before any change; resizes then holds the only record of the call.
    if (view->vtbl->getSize(view, &current) != abi::kResultOk)
    {
        return abi::kInternalError;
    }
    const abi::int32 width = rect.right - rect.left;
    const abi::int32 height = rect.bottom - rect.top;
    // Only width and height are compared, so the same size at other coordinates counts as already
    // applied and is not recorded.
    if (current.right - current.left == width && current.bottom - current.top == height)
    {
        return abi::kResultOk;
    }
    applied.push_back(rect);
    if (resize_parent)
    {
        resize_parent(width, height);
    }
    if (calls_on_size)
    {
        // onSize gets a copy, so a view writing through its pointer leaves rect unchanged; its
        // answer is kept but never alters the kResultOk returned.
        abi::ViewRect asked = rect;
        on_size_results.push_back(view->vtbl->onSize(view, &asked));
    }
    return abi::kResultOk;
}

} // namespace test_host::vst3

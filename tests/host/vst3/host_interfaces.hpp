#pragma once

// The host's main-thread interfaces: a component handler that records what the plug-in asks,
// a run loop that tests drive by hand, a plug frame, and the host context given to initialize.

#include "host_object.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/run_loop.hpp"
#include "wrapper/vst3/abi/view.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_host::vst3
{

struct HandlerCall
{
    enum class Kind
    {
        BeginEdit,
        PerformEdit,
        EndEdit,
        RestartComponent,
    };
    Kind kind = Kind::BeginEdit;
    abi::ParamID id = 0;
    double value = 0.0;
    abi::int32 flags = 0;
    friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
};

struct ComponentHandler
{
    ComponentHandler();
    [[nodiscard]] abi::IComponentHandler* handler()
    {
        return reinterpret_cast<abi::IComponentHandler*>(this);
    }
    // The restartComponent flags received, in order.
    [[nodiscard]] std::vector<abi::int32> restarts() const;

    const abi::IComponentHandlerVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    std::vector<HandlerCall> calls;
    // Called from restartComponent after it was recorded, for a host that answers at once (for
    // instance by deactivating and activating the component again).
    std::function<void(abi::int32 flags)> on_restart;
    // Called from each of the four calls after it was recorded (and after on_restart), for a host
    // that does more right there: reads values, sets another handler, releases the instance.
    std::function<void(const HandlerCall& call)> during_call;
    // Calls that came while another call to this handler was in progress, and how many are.
    int nested_calls = 0;
    int calls_in_progress = 0;
};

// A run loop driven by the test: registered handlers are called from run_pending for every
// registered file descriptor that is readable (or failed) at that moment, timers from
// run_due_timers. It holds a reference on every registered handler, and a handler that a callback
// unregistered is not called again. Main thread only.
struct HostRunLoop
{
    HostRunLoop();
    [[nodiscard]] abi::IRunLoop* run_loop() { return reinterpret_cast<abi::IRunLoop*>(this); }
    // Calls onFDIsSet for each readable registered descriptor; returns how many it called.
    int run_pending();
    // Calls onTimer for each timer whose interval has passed since it was registered or last
    // called; returns how many it called.
    int run_due_timers();
    // One pass of the host's loop: run_pending, then run_due_timers.
    int pump();
    // Waits for the registered descriptors or the next due timer and pumps, until `done` holds
    // (true) or `limit` has passed (false).
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Pumps without waiting until a pass calls nothing, as a host that runs its loop until
    // nothing is pending (inside resizeView, say): the passes that called something, or none when
    // `max_passes` of them did not get there.
    [[nodiscard]] std::optional<int> pump_until_idle(int max_passes);

    struct Registration
    {
        abi::IEventHandler* handler;
        abi::FileDescriptor fd;
    };
    struct Timer
    {
        abi::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point last_run;
    };
    const abi::IRunLoopVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    std::vector<Registration> registrations;
    std::vector<Timer> timers;

    // A registration or unregistration of the plug-in's.
    enum class Call
    {
        RegisterTimer,
        UnregisterTimer,
        RegisterEventHandler,
        UnregisterEventHandler,
    };
    // Runs inside every registration and unregistration, once the loop took (or refused, or
    // dropped) it and before it answers, with the fd (-1 for a timer, and for an event handler
    // being unregistered the fd it was registered for): a host that calls back into the plug-in
    // from there. The calls the script itself causes do not run it again.
    std::function<void(Call, abi::FileDescriptor fd)> inside_calls;
    bool in_script = false;
    // registerEventHandler answers kResultFalse for the descriptors this names, registerTimer
    // for every timer while refuse_timers holds.
    std::function<bool(abi::FileDescriptor fd)> refuses_fd;
    bool refuse_timers = false;
    void run_script(Call call, abi::FileDescriptor fd);
};

// What initialize receives: answers IRunLoop with `run_loop` when one is given.
struct HostContext
{
    explicit HostContext(HostRunLoop* run_loop);
    [[nodiscard]] abi::FUnknown* unknown() { return reinterpret_cast<abi::FUnknown*>(this); }

    const abi::FUnknownVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    HostRunLoop* run_loop;
};

struct PlugFrame
{
    // `run_loop` (may be null) is answered when the plug-in asks the frame for IRunLoop.
    explicit PlugFrame(HostRunLoop* run_loop = nullptr);
    [[nodiscard]] abi::IPlugFrame* frame() { return reinterpret_cast<abi::IPlugFrame*>(this); }

    struct Resize
    {
        abi::IPlugView* view;
        abi::ViewRect rect;
    };
    const abi::IPlugFrameVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    HostRunLoop* run_loop;
    // Every resizeView call.
    std::vector<Resize> resizes;
    // The VST3 SDK's host's steps for a new size: it asks the view's getSize first and does
    // nothing when that equals the new size; otherwise it resizes its window (`resize_parent`),
    // then calls the view's onSize with the new size (unless `calls_on_size` is false). kResultOk,
    // or kInternalError when getSize fails.
    abi::tresult take_size(abi::IPlugView* view, const abi::ViewRect& rect);

    // What resizeView answers. Agreeing, it takes the size with take_size.
    abi::tresult resize_answer = abi::kResultOk;
    // Agreeing without calling onSize, as some hosts do.
    bool calls_on_size = true;
    // When set, resizeView runs this in place of the above (after recording the call) and
    // answers what it answers: a host that does more inside the call.
    std::function<abi::tresult(abi::IPlugView* view, const abi::ViewRect& rect)> resize_script;
    std::function<void(abi::int32 width, abi::int32 height)> resize_parent;
    // The sizes it applied (resized its window to), and onSize's answer to each.
    std::vector<abi::ViewRect> applied;
    std::vector<abi::tresult> on_size_results;
};

} // namespace test_host::vst3

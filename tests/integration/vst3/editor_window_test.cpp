// The editor's window in the host's IRunLoop, which the plug frame offers: the timer and fd
// handlers that attached registers and removed takes back, the callbacks that drive the editor's
// frames, events and tasks, and hosts that call in an unexpected order. The test plug-in's editor
// runs a frame timer, watches an eventfd of its own and owns a run-loop source, as a real editor
// does with its X connection.

#include "vst3_fixture.hpp"

#include "tests/support/hang_guard.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace vst3_tests
{
namespace
{

class Vst3EditorWindowTest : public Vst3Test
{
protected:
    // A new view, in the frame (which offers `run_loop`) unless told otherwise.
    abi::IPlugView* make_view(const Instance& instance, PlugFrame* view_frame)
    {
        abi::IPlugView* view = instance.controller->vtbl->createView(instance.controller, "editor");
        if (view != nullptr && view_frame != nullptr)
        {
            view->vtbl->setFrame(view, view_frame->frame());
        }
        return view;
    }
    abi::IPlugView* make_view(const Instance& instance) { return make_view(instance, &frame); }

    static abi::tresult attach(abi::IPlugView* view)
    {
        return view->vtbl->attached(view, reinterpret_cast<void*>(0x42), "X11EmbedWindowID");
    }

    // Makes the open editor's eventfd readable, as X events make its connection.
    void send_editor_event() const
    {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(probe.editor_event_fd, &one, sizeof one),
                  static_cast<ssize_t>(sizeof one));
    }

    [[nodiscard]] bool editor_fd_registered() const
    {
        return std::any_of(run_loop.registrations.begin(), run_loop.registrations.end(),
                           [&](const auto& entry) { return entry.fd == probe.editor_event_fd; });
    }

    PlugFrame frame{&run_loop};
};

TEST_F(Vst3EditorWindowTest, AttachingNeedsARunLoopFromTheFrame)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance, nullptr);
    PlugFrame bare_frame;
    struct Row
    {
        const char* name;
        PlugFrame* frame;
        abi::tresult result;
        int opens;
    };
    const Row rows[] = {
        {"no frame", nullptr, abi::kResultFalse, 0},
        {"a frame without IRunLoop", &bare_frame, abi::kResultFalse, 0},
        {"a frame with IRunLoop", &frame, abi::kResultOk, 1},
    };
    for (const Row& row : rows)
    {
        view->vtbl->setFrame(view, row.frame != nullptr ? row.frame->frame() : nullptr);
        EXPECT_EQ(attach(view), row.result) << row.name;
        EXPECT_EQ(probe.editor_opens.load(), row.opens) << row.name;
        EXPECT_EQ(run_loop.timers.size(), static_cast<std::size_t>(row.opens)) << row.name;
        // A refused view is not held by the instance.
        EXPECT_EQ(ref_count(view), row.result == abi::kResultOk ? 2U : 1U) << row.name;
    }
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
}

TEST_F(Vst3EditorWindowTest, TheTimerAndFdHandlersAreRegisteredWhileTheEditorIsOpen)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    // The frame's run loop already wakes the instance's main-thread queue.
    const std::size_t queue_registrations = run_loop.registrations.size();
    EXPECT_EQ(queue_registrations, 1U);

    std::size_t timers_at_open = 0;
    probe.on_editor_open = [&] { timers_at_open = run_loop.timers.size(); };
    ASSERT_EQ(attach(view), abi::kResultOk);
    probe.on_editor_open = nullptr;
    EXPECT_EQ(timers_at_open, 1U);
    ASSERT_EQ(run_loop.timers.size(), 1U);
    EXPECT_EQ(run_loop.timers[0].interval, std::chrono::milliseconds(15));
    EXPECT_TRUE(editor_fd_registered());
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations + 1);

    // The host's timer gives the editor its frames, the fd handler its events.
    EXPECT_TRUE(run_loop.pump_until([&] { return probe.editor_ticks.load() >= 3; }));
    EXPECT_EQ(probe.editor_event_callbacks.load(), 0);
    send_editor_event();
    EXPECT_TRUE(run_loop.pump_until([&] { return probe.editor_event_callbacks.load() == 1; }));

    // removed takes everything back before the window closes.
    bool registered_at_close = true;
    probe.on_editor_close = [&]
    { registered_at_close = !run_loop.timers.empty() || editor_fd_registered(); };
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    probe.on_editor_close = nullptr;
    EXPECT_FALSE(registered_at_close);
    EXPECT_EQ(probe.editor_closes.load(), 1);
    EXPECT_TRUE(run_loop.timers.empty());
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3EditorWindowTest, TasksQueuedFromOtherThreadsRunFromTheTimer)
{
    // The host's context gets the main-thread queue's wake-up; the frame's run loop only the
    // editor's timer and its fd, which stays quiet.
    HostRunLoop context_loop;
    HostContext host_context(&context_loop);
    auto instance = create();
    ASSERT_EQ(
        instance->component->vtbl->base.initialize(instance->component, host_context.unknown()),
        abi::kResultOk);
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    ASSERT_EQ(run_loop.registrations.size(), 1U);
    activate(*instance);

    ParameterChanges changes;
    changes.add(hash_of("gain"), 0, 0.25);
    std::thread audio(
        [&]
        {
            StereoBlock block(64);
            instance->processor->vtbl->process(instance->processor, &block.data(64, &changes));
        });
    audio.join();
    const std::function<void()> post = probe.post_editor_task;
    ASSERT_TRUE(post);
    std::thread other(post);
    other.join();
    EXPECT_EQ(probe.param_value_notices.load(), 0);
    EXPECT_EQ(probe.editor_tasks_run.load(), 0);

    EXPECT_TRUE(run_loop.pump_until(
        [&]
        { return probe.param_value_notices.load() == 1 && probe.editor_tasks_run.load() == 1; }));
    EXPECT_EQ(probe.editor_event_callbacks.load(), 0);
    // The timer's pass consumed the wake-up.
    EXPECT_EQ(context_loop.run_pending(), 0);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
    instance.reset();
    EXPECT_TRUE(context_loop.registrations.empty());
}

TEST_F(Vst3EditorWindowTest, AnEditorThatCannotOpenLeavesNothingRegistered)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    const std::size_t queue_registrations = run_loop.registrations.size();
    probe.fail_editor_open = true;
    std::size_t timers_at_open = 0;
    probe.on_editor_open = [&] { timers_at_open = run_loop.timers.size(); };
    EXPECT_EQ(attach(view), abi::kResultFalse);
    EXPECT_EQ(timers_at_open, 1U);
    EXPECT_TRUE(run_loop.timers.empty());
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations);
    EXPECT_EQ(ref_count(view), 1U);
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);

    // Once the editor can open, the host's next try succeeds.
    probe.fail_editor_open = false;
    probe.on_editor_open = nullptr;
    ASSERT_EQ(attach(view), abi::kResultOk);
    EXPECT_EQ(run_loop.timers.size(), 1U);
    EXPECT_TRUE(editor_fd_registered());
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_TRUE(run_loop.timers.empty());
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3EditorWindowTest, CallsOutOfOrderChangeNothing)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    const std::size_t queue_registrations = run_loop.registrations.size();

    // removed without attached.
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);
    EXPECT_EQ(probe.editor_closes.load(), 0);

    // attached twice keeps the first window and its registrations.
    ASSERT_EQ(attach(view), abi::kResultOk);
    EXPECT_EQ(attach(view), abi::kResultFalse);
    EXPECT_EQ(probe.editor_opens.load(), 1);
    EXPECT_EQ(run_loop.timers.size(), 1U);
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations + 1);

    // removed twice.
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);
    EXPECT_EQ(probe.editor_closes.load(), 1);
    EXPECT_TRUE(run_loop.timers.empty());
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3EditorWindowTest, AnEditorClosedFromItsOwnCallbackClosesCleanly)
{
    auto instance = create();
    const std::size_t queue_registrations = 1;
    struct Row
    {
        const char* name;
        bool from_event;
    };
    const Row rows[] = {{"frame timer", false}, {"event handler", true}};
    int closes = 0;
    for (const Row& row : rows)
    {
        abi::IPlugView* view = make_view(*instance);
        ASSERT_EQ(attach(view), abi::kResultOk) << row.name;
        // The editor's callback makes the host remove the view, as a close button would.
        const std::function<void()> remove_now = [view] { view->vtbl->removed(view); };
        probe.on_editor_tick = nullptr;
        probe.on_editor_event = nullptr;
        if (row.from_event)
        {
            probe.on_editor_event = remove_now;
            send_editor_event();
        }
        else
        {
            probe.on_editor_tick = remove_now;
        }
        ++closes;
        EXPECT_TRUE(run_loop.pump_until([&] { return probe.editor_closes.load() == closes; }))
            << row.name;
        EXPECT_TRUE(run_loop.timers.empty()) << row.name;
        EXPECT_EQ(run_loop.registrations.size(), queue_registrations) << row.name;
        EXPECT_EQ(run_loop.pump(), 0) << row.name;
        EXPECT_EQ(view->vtbl->unknown.release(view), 0U) << row.name;
    }
}

TEST_F(Vst3EditorWindowTest, ReleasingTheInstanceClosesItsEditorFirst)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    instance.reset();
    EXPECT_EQ(probe.editor_closes.load(), 1);
    EXPECT_EQ(probe.context, nullptr);
    EXPECT_TRUE(run_loop.timers.empty());
    EXPECT_FALSE(editor_fd_registered());
    // The view no longer has an editor, and nothing holds it but the host.
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);
    EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
    EXPECT_TRUE(run_loop.registrations.empty());
}

TEST_F(Vst3EditorWindowTest, AttachingAndRemovingAHundredTimesLeavesNothingBehind)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    const std::size_t queue_registrations = run_loop.registrations.size();
    constexpr int rounds = 100;
    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_EQ(attach(view), abi::kResultOk) << round;
        send_editor_event();
        ASSERT_TRUE(
            run_loop.pump_until([&] { return probe.editor_event_callbacks.load() == round + 1; }))
            << round;
        ASSERT_EQ(view->vtbl->removed(view), abi::kResultOk) << round;
        ASSERT_TRUE(run_loop.timers.empty()) << round;
        ASSERT_EQ(run_loop.registrations.size(), queue_registrations) << round;
    }
    EXPECT_EQ(probe.editor_opens.load(), rounds);
    EXPECT_EQ(probe.editor_closes.load(), rounds);
    // No watch of a closed editor stays in the run loop: the next editor brings its fd alone.
    ASSERT_EQ(attach(view), abi::kResultOk);
    EXPECT_EQ(run_loop.registrations.size(), queue_registrations + 1);
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
}

// Hosts that call back into the view from inside the run-loop registrations that attached and
// removed make, or that refuse them; the mirror of the CLAP table. Each row's script runs once,
// at the first call of its kind that attached or removed makes. Afterwards
// attached has answered as the row says, the run loop holds exactly the registrations of an open
// editor (none of a closed one) besides the instance's own, an open editor reads its events
// (from its handler, or from its frame tick where the host refused the fd), getSize answers the
// editor's size, every editor opened is closed once, and nothing stays registered after the
// instance and the view are released. A row that deadlocks aborts the test with its name.
TEST_F(Vst3EditorWindowTest, HostsThatCallBackInsideTheirRunLoopRegistrations)
{
    using Call = HostRunLoop::Call;
    using Script = std::function<void(abi::IPlugView*)>;
    struct Row
    {
        const char* name;
        Call when;
        Script script;
        abi::tresult attached;
        // Whether an editor is open once attached has returned.
        bool open_after;
        bool refuse_fd = false;
        bool refuse_timer = false;
        // As in the CLAP table: a new editor's eventfd may take the number the host still holds
        // for the old one until registerEventHandler answers, and is then refused.
        bool fd_number_reused = false;
    };

    const auto size_of = [](abi::IPlugView* view)
    {
        abi::ViewRect rect{};
        EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
        return std::pair{rect.right - rect.left, rect.bottom - rect.top};
    };
    // What a host asks while it registers: the view's size, its own size offered back, and a
    // constraint check.
    const Script ask_everything = [&](abi::IPlugView* view)
    {
        EXPECT_EQ(size_of(view), (std::pair{640, 480}));
        abi::ViewRect rect{0, 0, 640, 480};
        EXPECT_EQ(view->vtbl->onSize(view, &rect), abi::kResultOk);
        EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &rect), abi::kResultOk);
        EXPECT_EQ(view->vtbl->canResize(view), abi::kResultFalse);
    };
    const Script remove = [](abi::IPlugView* view) { view->vtbl->removed(view); };
    const Script remove_and_attach_again = [](abi::IPlugView* view)
    {
        EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
        EXPECT_EQ(attach(view), abi::kResultOk);
    };
    const Script attach_again = [](abi::IPlugView* view)
    { EXPECT_EQ(attach(view), abi::kResultFalse); };

    const Row rows[] = {
        {"view calls inside registerTimer", Call::RegisterTimer, ask_everything, abi::kResultOk,
         true},
        {"view calls inside registerEventHandler", Call::RegisterEventHandler, ask_everything,
         abi::kResultOk, true},
        {"view calls inside unregisterEventHandler", Call::UnregisterEventHandler, ask_everything,
         abi::kResultOk, true},
        {"view calls inside unregisterTimer", Call::UnregisterTimer, ask_everything, abi::kResultOk,
         true},
        {"removed inside registerTimer", Call::RegisterTimer, remove, abi::kResultFalse, false},
        {"removed inside registerEventHandler", Call::RegisterEventHandler, remove,
         abi::kResultFalse, false},
        {"removed and attached again inside registerEventHandler", Call::RegisterEventHandler,
         remove_and_attach_again, abi::kResultFalse, true, false, false, true},
        {"attached inside registerEventHandler", Call::RegisterEventHandler, attach_again,
         abi::kResultOk, true},
        {"removed inside unregisterEventHandler", Call::UnregisterEventHandler, remove,
         abi::kResultOk, true},
        {"attached inside unregisterEventHandler", Call::UnregisterEventHandler, attach_again,
         abi::kResultOk, true},
        {"registerEventHandler refused", Call::RegisterEventHandler, ask_everything, abi::kResultOk,
         true, true},
        {"registerTimer refused", Call::RegisterTimer, ask_everything, abi::kResultFalse, false,
         false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("run-loop registrations: ") +
                                                  row.name);
        probe.editor_width = 640;
        probe.editor_height = 480;
        auto instance = create();
        abi::IPlugView* view = make_view(*instance);
        const std::size_t queue_registrations = run_loop.registrations.size();
        const int opens = probe.editor_opens.load();
        const int closes = probe.editor_closes.load();
        const int events = probe.editor_event_callbacks.load();
        // Every registration made while the view attaches or is removed is its editor's (the
        // instance registered its own at setFrame).
        bool in_view_call = false;
        if (row.refuse_fd)
        {
            run_loop.refuses_fd = [&](abi::FileDescriptor) { return in_view_call; };
        }
        run_loop.refuse_timers = row.refuse_timer;
        bool ran = false;
        run_loop.inside_calls = [&](Call call, abi::FileDescriptor)
        {
            if (!ran && call == row.when && in_view_call)
            {
                ran = true;
                row.script(view);
            }
        };

        in_view_call = true;
        EXPECT_EQ(attach(view), row.attached);
        in_view_call = false;
        EXPECT_EQ(probe.context != nullptr, row.open_after);
        EXPECT_EQ(probe.editor_opens.load() - opens - (probe.editor_closes.load() - closes),
                  row.open_after ? 1 : 0);
        EXPECT_EQ(run_loop.timers.size(), row.open_after ? 1U : 0U);
        if (!row.fd_number_reused)
        {
            EXPECT_EQ(run_loop.registrations.size(),
                      queue_registrations + (row.open_after && !row.refuse_fd ? 1U : 0U));
        }
        if (row.open_after)
        {
            send_editor_event();
            EXPECT_TRUE(
                run_loop.pump_until([&] { return probe.editor_event_callbacks.load() > events; }));
            EXPECT_EQ(size_of(view), (std::pair{640, 480}));
        }
        in_view_call = true;
        view->vtbl->removed(view);
        in_view_call = false;
        EXPECT_TRUE(ran);
        EXPECT_EQ(probe.context, nullptr);
        EXPECT_TRUE(run_loop.timers.empty());
        EXPECT_EQ(run_loop.registrations.size(), queue_registrations);
        EXPECT_EQ(probe.editor_opens.load() - opens, probe.editor_closes.load() - closes);
        run_loop.inside_calls = nullptr;
        run_loop.refuses_fd = nullptr;
        run_loop.refuse_timers = false;
        view->vtbl->setFrame(view, nullptr);
        EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
        instance.reset();
        EXPECT_TRUE(run_loop.timers.empty());
        EXPECT_TRUE(run_loop.registrations.empty());
    }
}

} // namespace
} // namespace vst3_tests

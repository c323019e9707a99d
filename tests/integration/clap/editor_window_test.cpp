// The editor's window in the host's main loop: the timer and file descriptors registered by
// set_parent, the host callbacks that drive the editor's frames, events and tasks, and hosts that
// call in an unexpected order. The test plug-in's editor runs a frame timer, watches an eventfd
// of its own and owns a run-loop source, as a real editor does with its X connection.

#include "clap_fixture.hpp"

#include "tests/support/hang_guard.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace clap_tests
{
namespace
{

class EditorWindowTest : public ClapTest
{
protected:
    static void close(const PluginInstance& instance) { gui(instance).destroy(instance.plugin()); }

    // Makes the open editor's eventfd readable, as X events make its connection.
    void send_editor_event() const
    {
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(probe().editor_event_fd, &one, sizeof one),
                  static_cast<ssize_t>(sizeof one));
    }

    bool pump_until(const PluginInstance& instance, const std::function<bool()>& done)
    {
        return host.pump_until(instance.plugin(), done);
    }

    [[nodiscard]] bool nothing_registered() const
    {
        return host.timers().empty() && host.fds().empty();
    }
};

TEST_F(EditorWindowTest, GuiIsOfferedToEveryHostAndOpensOnlyWithTimerSupport)
{
    struct Row
    {
        const char* name;
        bool timer_support;
        bool fd_support;
        bool opens;
    };
    const Row rows[] = {
        {"timer and fd support", true, true, true},
        {"timer support alone", true, false, true},
        {"fd support alone", false, true, false},
        {"neither", false, false, false},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        TestHost row_host;
        std::set<std::string> offered{abi::CLAP_EXT_GUI, abi::CLAP_EXT_PARAMS,
                                      abi::CLAP_EXT_THREAD_CHECK};
        if (row.timer_support)
        {
            offered.insert(abi::CLAP_EXT_TIMER_SUPPORT);
        }
        if (row.fd_support)
        {
            offered.insert(abi::CLAP_EXT_POSIX_FD_SUPPORT);
        }
        row_host.offer_only(offered);
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        // The GUI, and the timer and fd callbacks that drive it, whatever the host offers.
        for (const char* id :
             {abi::CLAP_EXT_GUI, abi::CLAP_EXT_TIMER_SUPPORT, abi::CLAP_EXT_POSIX_FD_SUPPORT})
        {
            EXPECT_NE(instance.extension<void>(id), nullptr) << row.name << ": " << id;
        }
        EXPECT_TRUE(gui(instance).is_api_supported(instance.plugin(), "x11", false)) << row.name;
        EXPECT_EQ(gui(instance).create(instance.plugin(), "x11", false), row.opens) << row.name;
        EXPECT_EQ(open_editor(instance), row.opens) << row.name;
        EXPECT_EQ(probe().editor_opens.load(), row.opens ? 1 : 0) << row.name;
        EXPECT_EQ(row_host.timers().size(), row.opens ? 1u : 0u) << row.name;
        EXPECT_EQ(row_host.fds().size(), row.opens && row.fd_support ? 1u : 0u) << row.name;
        close(instance);
        EXPECT_TRUE(row_host.timers().empty() && row_host.fds().empty()) << row.name;
    }
}

// A host whose timer or fd support has a null function: the editor looks at every function it
// will call before it registers anything, so opening fails with nothing left registered. The
// editor never calls modify_fd: without it, the editor opens and closes as usual.
TEST_F(EditorWindowTest, AHostLoopFunctionLeftNullLeavesNothingRegistered)
{
    struct Row
    {
        const char* function;
        bool opens;
    };
    const Row rows[] = {
        {"register_timer", false}, {"unregister_timer", false}, {"register_fd", false},
        {"unregister_fd", false},  {"modify_fd", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.function);
        renew_probe();
        TestHost row_host;
        row_host.remove_loop_function(row.function);
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        const abi::clap_plugin* plugin = instance.plugin();
        EXPECT_EQ(gui(instance).create(plugin, "x11", false), row.opens);
        EXPECT_EQ(open_editor(instance), row.opens);
        EXPECT_EQ(probe().editor_opens.load(), row.opens ? 1 : 0);
        EXPECT_EQ(row_host.timers().size(), row.opens ? 1u : 0u);
        EXPECT_EQ(row_host.fds().size(), row.opens ? 1u : 0u);
        // A second try fails (or is refused) the same way.
        EXPECT_FALSE(open_editor(instance));
        EXPECT_EQ(row_host.timers().size(), row.opens ? 1u : 0u);
        close(instance);
        EXPECT_TRUE(row_host.timers().empty() && row_host.fds().empty());
        EXPECT_EQ(row_host.pump(plugin), 0);
        EXPECT_EQ(probe().editor_closes.load(), row.opens ? 1 : 0);
    }
}

TEST_F(EditorWindowTest, AScanningHostThatOffersNothingSeesAnX11Editor)
{
    const test_host::TypeScan scan = test_host::scan_type(test_library(), test_plugin_id);
    EXPECT_TRUE(scan.offers_gui);
    EXPECT_TRUE(scan.supports_x11);
    EXPECT_EQ(probe().editor_opens.load(), 0);

    // The instance the host then really uses opens its editor.
    auto instance = create();
    ASSERT_TRUE(gui(*instance).create(instance->plugin(), "x11", false));
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_EQ(host.timers().size(), 1u);
    close(*instance);
}

TEST_F(EditorWindowTest, TheHostsTimerAndFdSupportAreAskedForWhenTheEditorOpens)
{
    // A host that offers its loop's extensions only after init.
    host.offer_only({abi::CLAP_EXT_GUI, abi::CLAP_EXT_PARAMS, abi::CLAP_EXT_THREAD_CHECK});
    auto instance = create();
    EXPECT_FALSE(gui(*instance).create(instance->plugin(), "x11", false));
    host.offer_only({abi::CLAP_EXT_GUI, abi::CLAP_EXT_PARAMS, abi::CLAP_EXT_THREAD_CHECK,
                     abi::CLAP_EXT_TIMER_SUPPORT, abi::CLAP_EXT_POSIX_FD_SUPPORT});
    ASSERT_TRUE(gui(*instance).create(instance->plugin(), "x11", false));
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.fds().size(), 1u);
    close(*instance);
    EXPECT_TRUE(nothing_registered());
}

TEST_F(EditorWindowTest, SetParentRegistersATimerAndTheEditorsFdThatDriveTheEditor)
{
    auto instance = create();
    std::size_t timers_at_open = 0;
    probe().on_editor_open = [&] { timers_at_open = host.timers().size(); };
    ASSERT_TRUE(open_editor(*instance));
    probe().on_editor_open = nullptr;
    EXPECT_EQ(timers_at_open, 1u);
    ASSERT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.timers()[0].period_ms, 15u);
    ASSERT_EQ(host.fds().size(), 1u);
    EXPECT_EQ(host.fds()[0].fd, probe().editor_event_fd);
    EXPECT_EQ(host.fds()[0].flags, abi::CLAP_POSIX_FD_READ);

    // The host's timer gives the editor its frames, its fd callback the editor's events.
    EXPECT_TRUE(pump_until(*instance, [&] { return probe().editor_ticks.load() >= 3; }));
    EXPECT_EQ(probe().editor_event_callbacks.load(), 0);
    send_editor_event();
    EXPECT_TRUE(pump_until(*instance, [&] { return probe().editor_event_callbacks.load() == 1; }));

    close(*instance);
    EXPECT_EQ(probe().editor_closes.load(), 1);
    EXPECT_TRUE(nothing_registered());
}

TEST_F(EditorWindowTest, WithoutFdSupportTheTimerAloneDrivesTheEditor)
{
    host.offer_only({abi::CLAP_EXT_GUI, abi::CLAP_EXT_PARAMS, abi::CLAP_EXT_THREAD_CHECK,
                     abi::CLAP_EXT_TIMER_SUPPORT});
    auto instance = create();
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_EQ(host.timers().size(), 1u);
    EXPECT_TRUE(host.fds().empty());
    // Each tick looks at the editor's fd too.
    send_editor_event();
    EXPECT_TRUE(pump_until(*instance, [&] { return probe().editor_event_callbacks.load() == 1; }));
    close(*instance);
    EXPECT_TRUE(nothing_registered());
}

TEST_F(EditorWindowTest, TasksPostedFromAnotherThreadRunFromTheHostsTimer)
{
    auto instance = create();
    ASSERT_TRUE(open_editor(*instance));
    const std::function<void()> post = probe().post_editor_task;
    ASSERT_TRUE(post);
    std::thread other(post);
    other.join();
    EXPECT_EQ(probe().editor_tasks_run.load(), 0);
    // The host knows only the editor's fd, which stays quiet: the timer runs the task.
    EXPECT_TRUE(pump_until(*instance, [&] { return probe().editor_tasks_run.load() == 1; }));
    EXPECT_EQ(probe().editor_event_callbacks.load(), 0);
    close(*instance);
}

TEST_F(EditorWindowTest, ShowAndHideAnswerWhatTheOpenEditorAnswers)
{
    auto instance = create();
    const auto& g = gui(*instance);
    const abi::clap_plugin* plugin = instance->plugin();
    EXPECT_FALSE(g.show(plugin));
    EXPECT_FALSE(g.hide(plugin));

    ASSERT_TRUE(open_editor(*instance));
    struct Row
    {
        bool show;
        bool answer;
    };
    const Row rows[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Row& row : rows)
    {
        probe().visible_answer = row.answer;
        EXPECT_EQ(row.show ? g.show(plugin) : g.hide(plugin), row.answer) << row.show;
        EXPECT_EQ(probe().editor_visible, row.show);
    }
    EXPECT_EQ(probe().visibility_calls.load(), 4);

    close(*instance);
    EXPECT_FALSE(g.show(plugin));
    EXPECT_EQ(probe().visibility_calls.load(), 4);
}

TEST_F(EditorWindowTest, AnEditorThatCannotOpenLeavesNothingRegistered)
{
    auto instance = create();
    probe().fail_editor_open = true;
    std::size_t timers_at_open = 0;
    probe().on_editor_open = [&] { timers_at_open = host.timers().size(); };
    EXPECT_FALSE(open_editor(*instance));
    EXPECT_EQ(timers_at_open, 1u);
    EXPECT_TRUE(nothing_registered());
    EXPECT_EQ(probe().editor_opens.load(), 0);
    EXPECT_TRUE(gui(*instance).create(instance->plugin(), "x11", false));

    // Once the editor can open, the host's next try succeeds.
    probe().fail_editor_open = false;
    probe().on_editor_open = nullptr;
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.fds().size(), 1u);
    close(*instance);
    EXPECT_TRUE(nothing_registered());
}

TEST_F(EditorWindowTest, CallsOutOfOrderChangeNothing)
{
    auto instance = create();
    const auto& g = gui(*instance);
    const abi::clap_plugin* plugin = instance->plugin();

    // Destroy without a window.
    g.destroy(plugin);
    EXPECT_EQ(probe().editor_closes.load(), 0);
    // A parent of another windowing system.
    abi::clap_window cocoa{};
    cocoa.api = abi::CLAP_WINDOW_API_COCOA;
    EXPECT_FALSE(g.set_parent(plugin, &cocoa));
    EXPECT_TRUE(nothing_registered());
    EXPECT_EQ(probe().editor_opens.load(), 0);

    // set_parent twice keeps the first window and its registrations.
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_FALSE(open_editor(*instance));
    EXPECT_EQ(probe().editor_opens.load(), 1);
    EXPECT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.fds().size(), 1u);

    // Destroy twice.
    close(*instance);
    close(*instance);
    EXPECT_EQ(probe().editor_closes.load(), 1);
    EXPECT_TRUE(nothing_registered());
}

TEST_F(EditorWindowTest, AnEditorClosedFromItsOwnCallbackClosesCleanly)
{
    struct Row
    {
        const char* name;
        bool from_event;
    };
    const Row rows[] = {{"frame timer", false}, {"event callback", true}};
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = create();
        ASSERT_TRUE(open_editor(*instance)) << row.name;
        // The editor's callback makes the host close the editor, as a close button would.
        const abi::clap_plugin* plugin = instance->plugin();
        const abi::clap_plugin_gui& g = gui(*instance);
        const std::function<void()> close_now = [&g, plugin] { g.destroy(plugin); };
        if (row.from_event)
        {
            probe().on_editor_event = close_now;
            send_editor_event();
        }
        else
        {
            probe().on_editor_tick = close_now;
        }
        EXPECT_TRUE(pump_until(*instance, [&] { return probe().editor_closes.load() == 1; }))
            << row.name;
        EXPECT_TRUE(nothing_registered()) << row.name;
        EXPECT_EQ(host.pump(plugin), 0) << row.name;
    }
}

TEST_F(EditorWindowTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    auto instance = create();
    constexpr int rounds = 100;
    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE(open_editor(*instance)) << round;
        send_editor_event();
        ASSERT_TRUE(pump_until(*instance,
                               [&] { return probe().editor_event_callbacks.load() == round + 1; }))
            << round;
        close(*instance);
        ASSERT_TRUE(nothing_registered()) << round;
    }
    EXPECT_EQ(probe().editor_opens.load(), rounds);
    EXPECT_EQ(probe().editor_closes.load(), rounds);
    // No watch of a closed editor stays in the run loop: the next editor brings its fd alone.
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_EQ(host.fds().size(), 1u);
    close(*instance);
}

// Hosts that call back into the plug-in from inside the timer and fd registrations that open and
// close the editor, or that refuse them. Each row's script runs once, at the first call of its
// kind. Afterwards set_parent has answered as the row says, the host holds exactly the
// registrations of an open editor (none of a closed one), an open editor reads its events (from
// the host's fd callback, or from its frame tick where the host refused the fd), every editor
// opened is closed once, and nothing stays registered after destroy. A row that deadlocks
// aborts the test with its name.
TEST_F(EditorWindowTest, HostsThatCallBackInsideTheirLoopRegistrations)
{
    using LoopCall = TestHost::LoopCall;
    using Script = std::function<void(const PluginInstance&)>;
    struct Row
    {
        const char* name;
        LoopCall when;
        Script script;
        bool set_parent;
        // Whether an editor is open once set_parent has returned.
        bool open_after;
        bool refuse_fds = false;
        bool refuse_timers = false;
        // The new editor's eventfd may take the number of the one just closed, which the host
        // still holds until its register_fd answers: the host then refuses it as a duplicate
        // (and the frame tick reads it).
        bool fd_number_reused = false;
    };

    // What a host asks while it registers: the editor's size, whether it could open another, and
    // to show it.
    const Script ask_everything = [this](const PluginInstance& instance)
    {
        const abi::clap_plugin* plugin = instance.plugin();
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        EXPECT_TRUE(gui(instance).get_size(plugin, &width, &height));
        EXPECT_EQ(width, probe().editor_width.load());
        EXPECT_EQ(height, probe().editor_height.load());
        EXPECT_TRUE(gui(instance).set_size(plugin, width, height));
        static_cast<void>(gui(instance).create(plugin, "x11", false));
        static_cast<void>(gui(instance).show(plugin));
    };
    const Script destroy = [](const PluginInstance& instance) { close(instance); };
    const Script destroy_and_open_again = [](const PluginInstance& instance)
    {
        close(instance);
        EXPECT_TRUE(open_editor(instance));
    };
    const Script open_again = [](const PluginInstance& instance)
    { EXPECT_FALSE(open_editor(instance)); };

    const Row rows[] = {
        {"gui calls inside register_timer", LoopCall::RegisterTimer, ask_everything, true, true},
        {"gui calls inside register_fd", LoopCall::RegisterFd, ask_everything, true, true},
        {"gui calls inside unregister_fd", LoopCall::UnregisterFd, ask_everything, true, true},
        {"gui calls inside unregister_timer", LoopCall::UnregisterTimer, ask_everything, true,
         true},
        {"destroy inside register_timer", LoopCall::RegisterTimer, destroy, false, false},
        {"destroy inside register_fd", LoopCall::RegisterFd, destroy, false, false},
        {"destroy and set_parent again inside register_fd", LoopCall::RegisterFd,
         destroy_and_open_again, false, true, false, false, true},
        {"set_parent inside register_fd", LoopCall::RegisterFd, open_again, true, true},
        {"destroy inside unregister_fd", LoopCall::UnregisterFd, destroy, true, true},
        {"set_parent inside unregister_fd", LoopCall::UnregisterFd, open_again, true, true},
        {"register_fd refused", LoopCall::RegisterFd, ask_everything, true, true, true},
        {"register_timer refused", LoopCall::RegisterTimer, ask_everything, false, false, false,
         true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("loop registrations: ") + row.name);
        renew_probe();
        TestHost row_host;
        row_host.refuse_fds(row.refuse_fds);
        row_host.refuse_timers(row.refuse_timers);
        auto instance = std::make_unique<PluginInstance>(test_library(), row_host, test_plugin_id);
        const abi::clap_plugin* plugin = instance->plugin();
        bool ran = false;
        row_host.inside_loop_calls(
            [&](LoopCall call, int)
            {
                if (!ran && call == row.when)
                {
                    ran = true;
                    row.script(*instance);
                }
            });

        EXPECT_EQ(open_editor(*instance), row.set_parent);
        EXPECT_EQ(probe().context != nullptr, row.open_after);
        EXPECT_EQ(probe().editor_opens.load() - probe().editor_closes.load(),
                  row.open_after ? 1 : 0);
        EXPECT_EQ(row_host.timers().size(), row.open_after ? 1u : 0u);
        if (!row.fd_number_reused)
        {
            EXPECT_EQ(row_host.fds().size(), row.open_after && !row.refuse_fds ? 1u : 0u);
        }
        if (row.open_after)
        {
            // The editor hears its events; the host's window and the editor agree on the size.
            send_editor_event();
            EXPECT_TRUE(row_host.pump_until(
                plugin, [&] { return probe().editor_event_callbacks.load() >= 1; }));
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            EXPECT_TRUE(gui(*instance).get_size(plugin, &width, &height));
            EXPECT_EQ(std::pair(width, height), std::pair(640u, 480u));
        }
        close(*instance);
        EXPECT_TRUE(ran);
        EXPECT_EQ(probe().context, nullptr);
        EXPECT_TRUE(row_host.timers().empty() && row_host.fds().empty());
        EXPECT_EQ(probe().editor_opens.load(), probe().editor_closes.load());
        instance.reset();
        EXPECT_TRUE(row_host.timers().empty() && row_host.fds().empty());
    }
}

// What CLAP hosts do inside request_resize, the mirror of the VST3 table of hosts that call back
// inside resizeView. The editor opens at 640 x 480 and asks for 800 x 600, taking its old size
// back when it hears false; afterwards the editor's size, get_size and the host's window agree.
TEST_F(EditorWindowTest, HostsThatCallBackInsideRequestResize)
{
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    struct Row
    {
        const char* name;
        // Runs inside the host's n-th request_resize call (from 1) before it answers; returns
        // the host's answer.
        std::function<bool(int call)> inside;
        // What ask_host_resize answers the editor.
        bool agreed;
        bool open_after;
        Size editor;
        Size host_window;
        // The sizes the host was asked for, in order.
        std::vector<Size> requests;
    };

    auto instance = create();
    Size host_window{0, 0};
    host.on_agreed_resize(
        [&](std::uint32_t width, std::uint32_t height) {
            host_window = {width, height};
        });
    // The editor takes a new size and asks the host for it; on false it takes its old size back,
    // unless the host closed it meanwhile.
    const auto editor_asks = [this](Size size)
    {
        const std::uint32_t old_width = probe().editor_width;
        const std::uint32_t old_height = probe().editor_height;
        probe().editor_width = size.first;
        probe().editor_height = size.second;
        const bool agreed = probe().context->ask_host_resize();
        if (!agreed && probe().context != nullptr)
        {
            probe().editor_width = old_width;
            probe().editor_height = old_height;
        }
        return agreed;
    };
    // The host runs its loop until the editor's next frame, in which the editor asks for
    // 900 x 700.
    const auto loop_where_the_editor_asks = [&]
    {
        bool asked = false;
        probe().on_editor_tick = [&]
        {
            if (!asked)
            {
                asked = true;
                editor_asks({900, 700});
            }
        };
        EXPECT_TRUE(host.pump_until(instance->plugin(), [&] { return asked; }));
        probe().on_editor_tick = nullptr;
    };

    const Row rows[] = {
        {"agrees", [](int) { return true; }, true, true, {800, 600}, {800, 600}, {{800, 600}}},
        {"refuses", [](int) { return false; }, false, true, {640, 480}, {640, 480}, {{800, 600}}},
        {"destroys the editor, then agrees",
         [&](int)
         {
             close(*instance);
             return true;
         },
         true,
         false,
         {800, 600},
         {800, 600},
         {{800, 600}}},
        {"runs its loop, where the editor asks for 900 x 700, which it takes at once; then it "
         "carries out 800 x 600",
         [&](int call)
         {
             if (call == 1)
             {
                 loop_where_the_editor_asks();
             }
             return true;
         },
         true,
         true,
         {900, 700},
         {900, 700},
         {{800, 600}, {900, 700}, {900, 700}}},
        {"runs its loop, where the editor asks for 900 x 700, which it refuses; then it agrees",
         [&](int call)
         {
             if (call == 1)
             {
                 loop_where_the_editor_asks();
             }
             return call != 2;
         },
         true,
         true,
         {800, 600},
         {800, 600},
         {{800, 600}, {900, 700}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("request_resize: ") + row.name);
        probe().editor_width = 640;
        probe().editor_height = 480;
        ASSERT_TRUE(open_editor(*instance));
        host_window = {640, 480};
        const std::size_t requests_before = host.resize_sizes().size();
        int calls = 0;
        bool answer = true;
        host.on_request_resize(
            [&]
            {
                const int call = ++calls;
                answer = row.inside(call);
                host.set_resize_answer(answer);
            });

        EXPECT_EQ(editor_asks({800, 600}), row.agreed);
        host.on_request_resize(nullptr);
        host.set_resize_answer(true);
        EXPECT_EQ(probe().context != nullptr, row.open_after);
        EXPECT_EQ((Size{probe().editor_width, probe().editor_height}), row.editor);
        EXPECT_EQ(host_window, row.host_window);
        const auto sizes = host.resize_sizes();
        EXPECT_EQ(std::vector<Size>(sizes.begin() + static_cast<std::ptrdiff_t>(requests_before),
                                    sizes.end()),
                  row.requests);
        if (row.open_after)
        {
            Size size;
            EXPECT_TRUE(gui(*instance).get_size(instance->plugin(), &size.first, &size.second));
            EXPECT_EQ(size, host_window);
        }
        close(*instance);
        EXPECT_TRUE(nothing_registered());
        EXPECT_EQ(probe().editor_opens.load(), probe().editor_closes.load());
    }
}

} // namespace
} // namespace clap_tests

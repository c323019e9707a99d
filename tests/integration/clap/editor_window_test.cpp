// The editor's window in the host's main loop: the timer and file descriptors registered by
// set_parent, the host callbacks that drive the editor's frames, events and tasks, and hosts that
// call in an unexpected order. The test plug-in's editor runs a frame timer, watches an eventfd
// of its own and owns a run-loop source, as a real editor does with its X connection.

#include "clap_fixture.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace clap_tests
{
namespace
{

class EditorWindowTest : public ClapTest
{
protected:
    static const abi::clap_plugin_gui& gui(const PluginInstance& instance)
    {
        return extension<abi::clap_plugin_gui>(instance, abi::CLAP_EXT_GUI);
    }

    // Opens the editor in an X11 parent window.
    static bool open(const PluginInstance& instance)
    {
        abi::clap_window window{};
        window.api = abi::CLAP_WINDOW_API_X11;
        window.x11 = 0x42;
        return gui(instance).set_parent(instance.plugin(), &window);
    }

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
        EXPECT_EQ(open(instance), row.opens) << row.name;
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
        EXPECT_EQ(open(instance), row.opens);
        EXPECT_EQ(probe().editor_opens.load(), row.opens ? 1 : 0);
        EXPECT_EQ(row_host.timers().size(), row.opens ? 1u : 0u);
        EXPECT_EQ(row_host.fds().size(), row.opens ? 1u : 0u);
        // A second try fails (or is refused) the same way.
        EXPECT_FALSE(open(instance));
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
    ASSERT_TRUE(open(*instance));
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
    ASSERT_TRUE(open(*instance));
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
    ASSERT_TRUE(open(*instance));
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
    ASSERT_TRUE(open(*instance));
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
    ASSERT_TRUE(open(*instance));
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

    ASSERT_TRUE(open(*instance));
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
    EXPECT_FALSE(open(*instance));
    EXPECT_EQ(timers_at_open, 1u);
    EXPECT_TRUE(nothing_registered());
    EXPECT_EQ(probe().editor_opens.load(), 0);
    EXPECT_TRUE(gui(*instance).create(instance->plugin(), "x11", false));

    // Once the editor can open, the host's next try succeeds.
    probe().fail_editor_open = false;
    probe().on_editor_open = nullptr;
    ASSERT_TRUE(open(*instance));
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
    ASSERT_TRUE(open(*instance));
    EXPECT_FALSE(open(*instance));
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
        ASSERT_TRUE(open(*instance)) << row.name;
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
        ASSERT_TRUE(open(*instance)) << round;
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
    ASSERT_TRUE(open(*instance));
    EXPECT_EQ(host.fds().size(), 1u);
    close(*instance);
}

} // namespace
} // namespace clap_tests

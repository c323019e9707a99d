// Hosts that destroy the plug-in from inside a call it makes to them. Every entry the host calls,
// and every call of the editor's context, that can reach the host must hold the instance until it
// returns: the destroy takes effect then. Afterwards nothing the editor registered stays with the
// host, no call asks the host for anything once the destroy has returned, every editor opened was
// closed once, and the entry answered as it would have without the destroy (no fatal error from
// a borrow of the host's extension still held, no use of freed memory under the sanitizers).

#include "clap_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include "state/plugin_state.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace clap_tests
{
namespace
{

using Callback = TestHost::Callback;
using LoopCall = TestHost::LoopCall;
using vorn::testing::HangGuard;

// Long enough for a debug build under the sanitizers, short enough that a row that deadlocks
// (a destroy that waits for the very call it came from) ends the run soon.
constexpr std::chrono::seconds row_limit{20};
// Passes of a host loop that runs until nothing is pending; far more than any row needs.
constexpr int idle_passes = 64;

// The host calls that ask the host for something, to compare before and after a destroy; the
// editor's timer and fd registrations are checked by what stays registered (an opening that a
// destroy cancelled can only undo its registration once the host's register call returned).
struct HostCalls
{
    int restarts = 0;
    int callbacks = 0;
    int thread_checks = 0;
    int rescans = 0;
    int latency_changes = 0;
    int flushes = 0;
    int resizes = 0;
    int voice_info_changes = 0;

    static HostCalls of(const TestHost& host)
    {
        return {host.request_restart_calls.load(), host.request_callback_calls.load(),
                host.thread_check_calls.load(),    host.params_rescan_calls.load(),
                host.latency_changed_calls.load(), host.request_flush_calls.load(),
                host.request_resize_calls.load(),  host.voice_info_changed_calls.load()};
    }
    friend bool operator==(const HostCalls&, const HostCalls&) = default;
};

std::ostream& operator<<(std::ostream& out, const HostCalls& calls)
{
    return out << "{restarts " << calls.restarts << ", callbacks " << calls.callbacks
               << ", thread checks " << calls.thread_checks << ", rescans " << calls.rescans
               << ", latency changes " << calls.latency_changes << ", flushes " << calls.flushes
               << ", resizes " << calls.resizes << ", voice info " << calls.voice_info_changes
               << "}";
}

// The host call inside which a row's host destroys the plug-in: a timer or fd registration of the
// editor's, request_resize, or one of the calls TestHost scripts.
struct RequestResize
{
};
using Inside = std::variant<LoopCall, RequestResize, Callback>;

// One row's instance and what its steps share.
struct RowRun
{
    TestHost& host;
    PluginInstance& instance;
    // The host's copy of the plug-in pointer: PluginInstance forgets its own at destroy, while
    // the entry in progress goes on with this one.
    const abi::clap_plugin* plugin;
    Probe& probe;
    // The open editor's context, taken before the entry (the editor closes inside it).
    vorn::EditorContext* context = nullptr;
    // The state the entry loads, and one the host loads from inside request_restart.
    std::vector<std::uint8_t> state{};
    std::vector<std::uint8_t> other_state{};
    bool destroyed = false;
};

class HostLifetimesTest : public ClapTest
{
protected:
    static bool set_parent(const abi::clap_plugin_gui& gui, const abi::clap_plugin* plugin)
    {
        abi::clap_window window{};
        window.api = abi::CLAP_WINDOW_API_X11;
        window.x11 = 0x42;
        return gui.set_parent(plugin, &window);
    }

    static vorn::params::ParameterRef gain(const RowRun& run)
    {
        return run.probe.params[static_cast<int>(ParamIndex::Gain)];
    }

    // A state saved now, after which the gain changes: loading it changes a value the host reads.
    static std::vector<std::uint8_t> state_before_a_change(const PluginInstance& instance)
    {
        std::vector<std::uint8_t> saved = save(instance);
        InputEvents change;
        change.param_value(0, hash_of("gain"), 0.9);
        extension<abi::clap_plugin_params>(instance, abi::CLAP_EXT_PARAMS)
            .flush(instance.plugin(), change.list(), nullptr);
        return saved;
    }

    // Arms the row's host to destroy the instance inside the first call of the kind `inside` on
    // this thread; `inside_restart` runs inside every request_restart first (a host that loads a
    // state there, say).
    static void arm(RowRun& run, Inside inside, const std::function<void()>& destroy_now,
                    const std::function<void()>& inside_restart)
    {
        if (const auto* loop_call = std::get_if<LoopCall>(&inside))
        {
            run.host.inside_loop_calls(
                [call = *loop_call, destroy_now](LoopCall made, int)
                {
                    if (made == call)
                    {
                        destroy_now();
                    }
                });
            return;
        }
        if (std::holds_alternative<RequestResize>(inside))
        {
            run.host.on_request_resize(destroy_now);
            return;
        }
        run.host.during_callback(
            [callback = std::get<Callback>(inside), destroy_now, inside_restart,
             main = std::this_thread::get_id()](Callback made)
            {
                // The thread check is asked on other threads too; a host destroys on its main
                // thread only.
                if (std::this_thread::get_id() != main)
                {
                    return;
                }
                if (made == Callback::RequestRestart && inside_restart)
                {
                    inside_restart();
                }
                if (made == callback)
                {
                    destroy_now();
                }
            });
    }
};

TEST_F(HostLifetimesTest, ADestroyInsideAnyCallIntoTheHostTakesEffectWhenTheEntryReturns)
{
    using Step = std::function<void(RowRun&)>;
    using Entry = std::function<std::optional<bool>(RowRun&)>;
    struct Row
    {
        const char* name;
        // Brings the instance to where the entry starts, before the host is armed.
        Step prepare;
        Inside inside;
        // The call the host (or the editor) makes, and its answer where it has one.
        Entry entry;
        std::optional<bool> answer;
        // Inside request_restart the host first loads `other_state`.
        bool load_inside_restart = false;
    };

    const Step nothing = [](RowRun&) {};
    const Step open_editor = [](RowRun& run)
    {
        EXPECT_TRUE(set_parent(gui(run.instance), run.plugin));
        run.context = run.probe.context;
        ASSERT_NE(run.context, nullptr);
    };
    // The editor edits the gain in its next frame, as a drag does.
    const Step open_editor_that_edits_in_its_frame = [open_editor](RowRun& run)
    {
        open_editor(run);
        run.probe.on_editor_tick = [&run]
        {
            if (run.probe.context != nullptr)
            {
                run.probe.context->set_param_normalized(gain(run), 0.375f);
            }
        };
    };
    // run_block reported a new latency on the audio thread: a restart waits for on_main_thread.
    const Step latency_waiting = [](RowRun& run)
    {
        ASSERT_TRUE(run.instance.activate(48000.0, 1, 256));
        ASSERT_TRUE(run.instance.start_processing());
        run.probe.block_latency = 32;
        auto buffers = stereo_buffers(256);
        std::thread audio([&] { run.instance.process(*buffers, nullptr, nullptr); });
        audio.join();
        run.probe.block_latency = -1;
    };
    const Step latency_waiting_editor_open = [=](RowRun& run)
    {
        latency_waiting(run);
        open_editor(run);
    };
    // The state's configure reports a new latency, so an activated instance asks for a restart.
    const Step activated_with_a_new_latency = [](RowRun& run)
    {
        ASSERT_TRUE(run.instance.activate(48000.0, 1, 256));
        run.state = save(run.instance);
        run.probe.configure_latency = 48;
    };
    const Step new_configure_latency = [](RowRun& run) { run.probe.configure_latency = 48; };
    const Step state_that_changes_values = [](RowRun& run)
    { run.state = state_before_a_change(run.instance); };
    const Step state_that_changes_values_editor_open = [=](RowRun& run)
    {
        state_that_changes_values(run);
        open_editor(run);
    };
    // A restart whose request_restart the host answers by loading a state that changes values.
    const Step restart_that_loads_a_state = [](RowRun& run)
    {
        ASSERT_TRUE(run.instance.activate(48000.0, 1, 256));
        run.other_state = state_before_a_change(run.instance);
        run.state = save(run.instance);
        run.probe.configure_latency = 48;
    };

    const Entry set_parent_entry = [](RowRun& run) -> std::optional<bool>
    { return set_parent(gui(run.instance), run.plugin); };
    const Entry gui_destroy = [](RowRun& run) -> std::optional<bool>
    {
        gui(run.instance).destroy(run.plugin);
        return std::nullopt;
    };
    const Entry begin_gesture = [](RowRun& run) -> std::optional<bool>
    {
        run.context->begin_param_gesture(gain(run));
        return std::nullopt;
    };
    const Entry set_value = [](RowRun& run) -> std::optional<bool>
    {
        run.context->set_param_normalized(gain(run), 0.25f);
        return std::nullopt;
    };
    const Entry end_gesture = [](RowRun& run) -> std::optional<bool>
    {
        run.context->end_param_gesture(gain(run));
        return std::nullopt;
    };
    // The host's loop: its timer callback runs the editor's frame.
    const Entry host_loop = [](RowRun& run) -> std::optional<bool>
    {
        EXPECT_TRUE(run.host.pump_until(run.plugin, [&] { return run.destroyed; }));
        return std::nullopt;
    };
    const Entry ask_resize = [](RowRun& run) -> std::optional<bool>
    {
        run.probe.editor_width = 800;
        return run.context->ask_host_resize();
    };
    const Entry restore_state = [](RowRun& run) -> std::optional<bool>
    {
        vorn::state::PluginState state = run.context->capture_state();
        state.params["gain"] = 0.875f;
        run.context->restore_state(state);
        return std::nullopt;
    };
    const Entry on_main_thread = [](RowRun& run) -> std::optional<bool>
    {
        run.plugin->on_main_thread(run.plugin);
        return std::nullopt;
    };
    const Entry load_state = [](RowRun& run) -> std::optional<bool>
    { return load(run.instance, run.state); };
    const Entry activate = [](RowRun& run) -> std::optional<bool>
    { return run.instance.activate(48000.0, 1, 256); };
    const Entry flush_a_value = [](RowRun& run) -> std::optional<bool>
    {
        InputEvents change;
        change.param_value(0, hash_of("gain"), 0.125);
        extension<abi::clap_plugin_params>(run.instance, abi::CLAP_EXT_PARAMS)
            .flush(run.plugin, change.list(), nullptr);
        return std::nullopt;
    };

    const Row rows[] = {
        // The editor's opening and closing. A destroy with the editor open closes it first, so
        // an opening it cancels answers false.
        {"register_timer during set_parent", nothing, LoopCall::RegisterTimer, set_parent_entry,
         false},
        {"register_fd during set_parent", nothing, LoopCall::RegisterFd, set_parent_entry, false},
        {"unregister_fd during gui.destroy", open_editor, LoopCall::UnregisterFd, gui_destroy,
         std::nullopt},
        {"unregister_timer during gui.destroy", open_editor, LoopCall::UnregisterTimer, gui_destroy,
         std::nullopt},
        // The editor's context: its calls are not host entries, but the editor makes them from
        // inside one (its frame or event callback) and holds nothing of the instance itself.
        {"request_flush of the editor's begin_param_gesture", open_editor, Callback::RequestFlush,
         begin_gesture, std::nullopt},
        {"request_flush of the editor's set_param_normalized", open_editor, Callback::RequestFlush,
         set_value, std::nullopt},
        {"request_flush of the editor's end_param_gesture", open_editor, Callback::RequestFlush,
         end_gesture, std::nullopt},
        {"request_flush of an edit the editor makes in its frame (on_timer)",
         open_editor_that_edits_in_its_frame, Callback::RequestFlush, host_loop, std::nullopt},
        // The host agreed before it destroyed: the editor, gone now, keeps its size.
        {"request_resize of the editor's ask_host_resize", open_editor, RequestResize{}, ask_resize,
         true},
        {"params.rescan after the editor's restore_state", open_editor, Callback::ParamsRescan,
         restore_state, std::nullopt},
        // The notices to the host that run on its main thread.
        {"request_restart for run_block's latency, served by on_main_thread", latency_waiting,
         Callback::RequestRestart, on_main_thread, std::nullopt},
        {"request_restart for run_block's latency, served by on_main_thread, editor open",
         latency_waiting_editor_open, Callback::RequestRestart, on_main_thread, std::nullopt},
        {"request_restart for the latency of a state load", activated_with_a_new_latency,
         Callback::RequestRestart, load_state, true},
        {"latency.changed inside activate", new_configure_latency, Callback::LatencyChanged,
         activate, true},
        {"params.rescan after a state load", state_that_changes_values, Callback::ParamsRescan,
         load_state, true},
        {"params.rescan after a state load, editor open", state_that_changes_values_editor_open,
         Callback::ParamsRescan, load_state, true},
        {"request_callback served at once, asked by a state load inside request_restart",
         restart_that_loads_a_state, Callback::RequestCallback, load_state, true, true},
        // The thread check that a notice asks before it runs or queues.
        {"is_main_thread asked by a state load", state_that_changes_values, Callback::IsMainThread,
         load_state, true},
        {"is_main_thread asked by a state load, editor open", state_that_changes_values_editor_open,
         Callback::IsMainThread, load_state, true},
        {"is_main_thread asked by a parameter flush on the main thread, editor open", open_editor,
         Callback::IsMainThread, flush_a_value, std::nullopt},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("destroy inside a host call: ") + row.name,
                                   row_limit);
        renew_probe();
        TestHost row_host;
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        RowRun run{row_host, instance, instance.plugin(), probe()};
        row.prepare(run);
        if (HasFatalFailure())
        {
            return;
        }

        std::optional<HostCalls> at_destroy;
        const std::function<void()> destroy_now = [&]
        {
            if (run.destroyed)
            {
                return;
            }
            run.destroyed = true;
            instance.destroy();
            at_destroy = HostCalls::of(row_host);
        };
        bool loaded_inside_restart = false;
        const std::function<void()> inside_restart = [&]
        {
            if (row.load_inside_restart && !loaded_inside_restart)
            {
                loaded_inside_restart = true;
                EXPECT_TRUE(load(instance, run.other_state));
            }
        };
        arm(run, row.inside, destroy_now, inside_restart);

        std::optional<bool> answer;
        try
        {
            answer = row.entry(run);
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << "the entry threw: " << error.what();
        }
        row_host.during_callback(nullptr);
        row_host.inside_loop_calls(nullptr);
        row_host.on_request_resize(nullptr);
        run.probe.on_editor_tick = nullptr;

        // A row whose host was never asked would prove nothing.
        EXPECT_TRUE(run.destroyed);
        if (!at_destroy)
        {
            continue;
        }
        if (row.answer)
        {
            EXPECT_EQ(answer, row.answer);
        }
        EXPECT_EQ(HostCalls::of(row_host), *at_destroy);
        EXPECT_TRUE(row_host.timers().empty());
        EXPECT_TRUE(row_host.fds().empty());
        EXPECT_EQ(run.probe.editor_opens.load(), run.probe.editor_closes.load());
        EXPECT_EQ(run.probe.context, nullptr);
        EXPECT_EQ(row_host.nested_callbacks.load(), 0);
    }
}

TEST_F(HostLifetimesTest, AnInstanceMayBeDestroyedWhenItAsksAgainAfterAnotherInstancesHostCall)
{
    // Two instances A and B of one library. While A is inside a call into its host, the host
    // loads a state into B and serves B's main-thread callback from its loop, where B's notices
    // to its host must wait; once A's call is over, B asks its host for a callback again, and
    // B's host destroys B right inside that request_callback.
    // Nothing of B is used once it is gone, B's host hears nothing more, and A goes on.
    enum class ACall
    {
        RequestRestart,
        RequestResize,
    };
    struct Row
    {
        const char* name;
        ACall call;
    };
    const Row rows[] = {
        {"inside A's request_restart", ACall::RequestRestart},
        {"inside A's request_resize", ACall::RequestResize},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("destroy when asked again: ") + row.name, row_limit);
        TestHost host_a;
        TestHost host_b;
        renew_probe();
        Probe& probe_a = probe();
        PluginInstance a(test_library(), host_a, test_plugin_id);
        renew_probe();
        Probe& probe_b = probe();
        PluginInstance b(test_library(), host_b, test_plugin_id);
        ASSERT_TRUE(a.activate(48000.0, 1, 256));
        ASSERT_TRUE(b.activate(48000.0, 1, 256));
        const std::vector<std::uint8_t> b_state = state_before_a_change(b);

        // Set once the host has done its part inside A's call: a request_callback of B's after
        // that is the one B makes again.
        bool inside_done = false;
        std::optional<HostCalls> at_destroy;
        host_b.during_callback(
            [&](Callback callback)
            {
                if (callback == Callback::RequestCallback && inside_done && !at_destroy)
                {
                    b.destroy();
                    at_destroy = HostCalls::of(host_b);
                }
            });
        const auto inside_a = [&]
        {
            if (inside_done)
            {
                return;
            }
            probe_b.configure_latency = 48;
            EXPECT_TRUE(load(b, b_state));
            // The host's loop serves B's callback, which must leave B's notices for later.
            EXPECT_TRUE(host_b.pump_until_idle(b.plugin(), idle_passes).has_value());
            inside_done = true;
        };
        switch (row.call)
        {
        case ACall::RequestRestart:
            host_a.during_callback(
                [&](Callback callback)
                {
                    if (callback == Callback::RequestRestart)
                    {
                        inside_a();
                    }
                });
            probe_a.configure_latency = 32;
            EXPECT_TRUE(load(a, save(a)));
            break;
        case ACall::RequestResize:
            ASSERT_TRUE(set_parent(gui(a), a.plugin()));
            host_a.on_request_resize(inside_a);
            probe_a.editor_width = 800;
            EXPECT_TRUE(probe_a.context->ask_host_resize());
            break;
        }
        host_a.during_callback(nullptr);
        host_a.on_request_resize(nullptr);
        ASSERT_TRUE(inside_done);

        // B asked again once A's call was over, and was destroyed there.
        EXPECT_TRUE(at_destroy);
        host_b.during_callback(nullptr);
        if (at_destroy)
        {
            EXPECT_EQ(HostCalls::of(host_b), *at_destroy);
        }
        // A goes on: its host's loop runs what A has left.
        EXPECT_TRUE(host_a.pump_until_idle(a.plugin(), idle_passes).has_value());
        EXPECT_EQ(host_a.request_restart_calls.load(), row.call == ACall::RequestRestart ? 1 : 0);
        EXPECT_EQ(host_a.nested_callbacks.load(), 0);
        EXPECT_EQ(host_b.nested_callbacks.load(), 0);
        EXPECT_EQ(probe_b.editor_opens.load(), probe_b.editor_closes.load());
    }
}

} // namespace
} // namespace clap_tests

// The GUI extension, the editor's context (gestures, state capture and restore) and the tasks
// that must run on the host's main thread.

#include "clap_fixture.hpp"
#include "tests/host/test_plugin/job_threads.hpp"

#include "state/plugin_state.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

namespace clap_tests
{
namespace
{

class GuiTest : public ClapTest
{
protected:
    struct RestoreOutcome
    {
        bool restored = false;
        // The statuses of the process calls made while the restore waited.
        std::vector<abi::clap_process_status> statuses;
    };

    // Restores `state` through the open editor's context on an editor thread while this thread
    // processes blocks, until the restore returns (giving up after 10 s).
    RestoreOutcome restore_while_processing(PluginInstance& instance,
                                            const vorn::state::PluginState& state)
    {
        RestoreOutcome outcome;
        std::atomic<bool> restored{false};
        vorn::EditorContext* context = probe().context;
        std::thread editor(
            [&]
            {
                context->restore_state(state);
                restored = true;
            });
        auto buffers = stereo_buffers(256);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!restored && std::chrono::steady_clock::now() < deadline)
        {
            outcome.statuses.push_back(instance.process(*buffers, nullptr, nullptr).status);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        editor.join();
        outcome.restored = restored;
        return outcome;
    }
};

TEST_F(GuiTest, OnlyEmbeddedX11EditorsAreSupported)
{
    auto instance = create();
    const auto& g = gui(*instance);
    const abi::clap_plugin* plugin = instance->plugin();
    struct Row
    {
        const char* api;
        bool floating;
        bool supported;
    };
    const Row rows[] = {
        {"x11", false, true},   {"x11", true, false},    {"cocoa", false, false},
        {"cocoa", true, false}, {"win32", false, false}, {"wayland", false, false},
        {"X11", false, false},  {nullptr, false, false},
    };
    for (const Row& row : rows)
    {
        const std::string name = row.api == nullptr ? "null" : row.api;
        EXPECT_EQ(g.is_api_supported(plugin, row.api, row.floating), row.supported) << name;
        EXPECT_EQ(g.create(plugin, row.api, row.floating), row.supported) << name;
    }
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(g.get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(g.get_preferred_api(plugin, nullptr, &floating));
    EXPECT_FALSE(g.get_preferred_api(plugin, &api, nullptr));
    // Creating opens nothing.
    EXPECT_EQ(probe().editor_opens.load(), 0);
}

TEST_F(GuiTest, SetParentOpensOneEditorUntilDestroy)
{
    auto instance = create();
    const auto& g = gui(*instance);
    const abi::clap_plugin* plugin = instance->plugin();
    // Only the low 32 bits of the window id are an X11 window.
    ASSERT_TRUE(open_editor(*instance, 0x100000042ul));
    EXPECT_EQ(probe().editor_opens.load(), 1);
    EXPECT_EQ(probe().parent_kind, 0u);
    EXPECT_EQ(probe().parent_handle, 0x42u);
    ASSERT_NE(probe().context, nullptr);
    EXPECT_EQ(probe().context->host_api(), vorn::HostApi::Clap);

    EXPECT_FALSE(open_editor(*instance, 0x43));
    EXPECT_EQ(probe().editor_opens.load(), 1);
    EXPECT_EQ(probe().parent_handle, 0x42u);
    EXPECT_FALSE(g.create(plugin, "x11", false));

    abi::clap_window unknown{};
    unknown.api = "wayland";
    EXPECT_FALSE(g.set_parent(plugin, &unknown));
    EXPECT_FALSE(g.set_parent(plugin, nullptr));

    g.destroy(plugin);
    EXPECT_EQ(probe().editor_closes.load(), 1);
    EXPECT_EQ(probe().context, nullptr);
    EXPECT_TRUE(g.create(plugin, "x11", false));
    EXPECT_TRUE(open_editor(*instance));
    g.destroy(plugin);
    g.destroy(plugin);
    EXPECT_EQ(probe().editor_closes.load(), 2);
}

TEST_F(GuiTest, SizesComeFromTheEditor)
{
    auto instance = create();
    const auto& g = gui(*instance);
    const abi::clap_plugin* plugin = instance->plugin();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_TRUE(g.get_size(plugin, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_FALSE(g.get_size(plugin, nullptr, &height));
    EXPECT_TRUE(g.set_size(plugin, 640, 480));
    EXPECT_FALSE(g.set_size(plugin, 641, 480));
    EXPECT_FALSE(g.can_resize(plugin));
    abi::clap_gui_resize_hints hints{};
    EXPECT_FALSE(g.get_resize_hints(plugin, &hints));
    EXPECT_FALSE(g.adjust_size(plugin, &width, &height));
    EXPECT_FALSE(g.set_scale(plugin, 2.0));
    EXPECT_FALSE(g.show(plugin));
    EXPECT_FALSE(g.hide(plugin));
    EXPECT_FALSE(g.set_transient(plugin, nullptr));
    g.suggest_title(plugin, "title");

    // The editor asks the host for its current size.
    probe().editor_width = 800;
    ASSERT_TRUE(open_editor(*instance));
    EXPECT_TRUE(probe().context->ask_host_resize());
    EXPECT_EQ(host.last_resize_width.load(), 800u);
    EXPECT_EQ(host.last_resize_height.load(), 480u);
    host.set_resize_answer(false);
    EXPECT_FALSE(probe().context->ask_host_resize());
    g.destroy(plugin);
}

TEST_F(GuiTest, EditorEditsReachTheHostAsOutputEvents)
{
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing());
    ASSERT_TRUE(open_editor(*instance));
    vorn::EditorContext& context = *probe().context;
    const vorn::params::ParameterRef gain = probe().params[static_cast<int>(ParamIndex::Gain)];
    const vorn::params::ParameterRef shape = probe().params[static_cast<int>(ParamIndex::Shape)];
    context.begin_param_gesture(gain);
    context.set_param_normalized(gain, 0.25f);
    context.end_param_gesture(gain);
    context.set_param_normalized(shape, 0.5f);
    EXPECT_EQ(host.request_flush_calls.load(), 4);
    // Nothing changes before the edits are drained.
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.5);

    auto buffers = stereo_buffers(256);
    InputEvents events;
    events.param_value(0, hash_of("cutoff"), 0.5).param_value(128, hash_of("cutoff"), 0.6);
    OutputEvents out;
    const auto outcome = instance->process(*buffers, &events, &out);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    // The edits are drained after the first sub-block ran, so the new value applies from the
    // second one on.
    ASSERT_EQ(probe().run_block_calls.load(), 2u);
    EXPECT_FLOAT_EQ(probe().blocks[0].gain, 0.5f);
    EXPECT_FLOAT_EQ(probe().blocks[1].gain, 0.25f);

    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out.at(0).type, abi::CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.at(0).size, sizeof(abi::clap_event_param_gesture));
    EXPECT_EQ(out.at(0).time, 0u);
    EXPECT_EQ(out.at(0).flags, abi::CLAP_EVENT_IS_LIVE);
    EXPECT_EQ(out.as<abi::clap_event_param_gesture>(0).param_id, hash_of("gain"));
    EXPECT_EQ(out.at(1).type, abi::CLAP_EVENT_PARAM_VALUE);
    const auto& value = out.as<abi::clap_event_param_value>(1);
    EXPECT_EQ(value.header.size, sizeof(abi::clap_event_param_value));
    EXPECT_EQ(value.param_id, hash_of("gain"));
    EXPECT_DOUBLE_EQ(value.value, 0.25);
    EXPECT_EQ(value.note_id, -1);
    EXPECT_EQ(value.port_index, -1);
    EXPECT_EQ(value.channel, -1);
    EXPECT_EQ(value.key, -1);
    EXPECT_EQ(value.cookie, nullptr);
    EXPECT_EQ(out.at(2).type, abi::CLAP_EVENT_PARAM_GESTURE_END);
    // An enum of five variants at its middle is 2 on the CLAP scale.
    EXPECT_DOUBLE_EQ(out.as<abi::clap_event_param_value>(3).value, 2.0);
    EXPECT_EQ(out.as<abi::clap_event_param_value>(3).param_id, hash_of("shape"));
    EXPECT_DOUBLE_EQ(clap_value(*instance, "shape"), 2.0);

    // The flush drains edits too, at time 0.
    context.set_param_normalized(gain, 0.75f);
    OutputEvents flushed;
    extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS)
        .flush(instance->plugin(), nullptr, flushed.list());
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_DOUBLE_EQ(flushed.as<abi::clap_event_param_value>(0).value, 0.75);
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, GesturesOnAnotherInstancesParameterAreIgnored)
{
    auto other = create();
    const vorn::params::ParameterRef foreign = probe().params[0];
    renew_probe();
    auto instance = create();
    ASSERT_TRUE(open_editor(*instance));
    const int flushes = host.request_flush_calls.load();
    probe().context->begin_param_gesture(foreign);
    probe().context->set_param_normalized(foreign, 0.1f);
    probe().context->end_param_gesture(foreign);
    EXPECT_EQ(host.request_flush_calls.load(), flushes);
    OutputEvents out;
    extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS)
        .flush(instance->plugin(), nullptr, out.list());
    EXPECT_EQ(out.size(), 0u);
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, TasksFromTheAudioThreadAreQueuedAndFromTheMainThreadRunAtOnce)
{
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(open_editor(*instance));
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.125).param_mod(0, hash_of("cutoff"), 0.25);

    // On the main thread the notices run at once.
    params.flush(instance->plugin(), events.list(), nullptr);
    EXPECT_EQ(probe().param_value_notices.load(), 1);
    EXPECT_EQ(probe().param_mod_notices.load(), 1);
    EXPECT_EQ(host.request_callback_calls.load(), 0);

    // From another thread they wait for on_main_thread, one request_callback each.
    InputEvents later;
    later.param_value(0, hash_of("gain"), 0.5).param_mod(0, hash_of("cutoff"), 0.5);
    std::thread audio([&] { params.flush(instance->plugin(), later.list(), nullptr); });
    audio.join();
    EXPECT_EQ(probe().param_value_notices.load(), 1);
    EXPECT_EQ(host.request_callback_calls.load(), 2);
    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(probe().param_value_notices.load(), 2);
    EXPECT_EQ(probe().param_mod_notices.load(), 2);
    EXPECT_STREQ(probe().last_notice_id.data(), "cutoff");
    EXPECT_FLOAT_EQ(probe().last_notice_value, 0.5f);

    // With the editor closed, notices go nowhere.
    gui(*instance).destroy(instance->plugin());
    InputEvents closed;
    closed.param_value(0, hash_of("gain"), 0.9);
    params.flush(instance->plugin(), closed.list(), nullptr);
    EXPECT_EQ(probe().param_value_notices.load(), 2);
}

TEST_F(GuiTest, WithoutThreadCheckTheCreatingThreadIsTheMainThread)
{
    host.offer_only({abi::CLAP_EXT_GUI, abi::CLAP_EXT_LATENCY, abi::CLAP_EXT_PARAMS,
                     abi::CLAP_EXT_TIMER_SUPPORT});
    std::unique_ptr<PluginInstance> instance;
    std::promise<void> created;
    std::promise<void> go;
    InputEvents from_creator;
    from_creator.param_value(0, hash_of("gain"), 0.4);
    // The creating thread stays alive, so no later thread can take over its id.
    std::thread creator(
        [&]
        {
            instance = create();
            created.set_value();
            go.get_future().wait();
            extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS)
                .flush(instance->plugin(), from_creator.list(), nullptr);
        });
    created.get_future().wait();
    ASSERT_TRUE(open_editor(*instance));
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.3);
    // This thread did not create the instance, so the notice waits for on_main_thread.
    params.flush(instance->plugin(), events.list(), nullptr);
    EXPECT_EQ(probe().param_value_notices.load(), 0);
    EXPECT_EQ(host.request_callback_calls.load(), 1);
    // From the creating thread the notices are passed on at once, although the host never called
    // that thread its main thread: the editor hears of the parameter once, with its latest value.
    go.set_value();
    creator.join();
    EXPECT_EQ(probe().param_value_notices.load(), 1);
    EXPECT_FLOAT_EQ(probe().last_notice_value, 0.4f);
    EXPECT_EQ(host.request_callback_calls.load(), 1);
    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(probe().param_value_notices.load(), 1);
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, LatencyTasksAskAnActivatedInstancesHostForARestart)
{
    // A latency that changes outside activate (here through a state load's configure, on the
    // main thread) is never told to the host at once: an activated instance, processing or not,
    // asks for a restart; a deactivated one waits. The next activate tells the host.
    struct Row
    {
        const char* name;
        bool host_has_latency;
        bool processing;
        bool deactivated;
        int restarts;
        int changes_at_next_activate;
    };
    const Row rows[] = {
        {"processing", true, true, false, 1, 1},
        {"activated, not processing", true, false, false, 1, 1},
        {"deactivated", true, false, true, 0, 1},
        {"host without latency extension", false, true, false, 0, 0},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        TestHost row_host;
        if (!row.host_has_latency)
        {
            row_host.offer_only(
                {abi::CLAP_EXT_GUI, abi::CLAP_EXT_PARAMS, abi::CLAP_EXT_THREAD_CHECK});
        }
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        ASSERT_TRUE(instance.activate(48000.0, 1, 256)) << row.name;
        if (row.processing)
        {
            ASSERT_TRUE(instance.start_processing()) << row.name;
        }
        if (row.deactivated)
        {
            instance.deactivate();
        }
        probe().configure_latency = 77;
        ASSERT_TRUE(load(instance, save(instance))) << row.name;
        EXPECT_EQ(row_host.request_restart_calls.load(), row.restarts) << row.name;
        EXPECT_EQ(row_host.latency_changed_calls.load(), 0) << row.name;

        // The host restarts the instance (or activates the deactivated one).
        if (row.processing)
        {
            instance.stop_processing();
        }
        instance.deactivate();
        ASSERT_TRUE(instance.activate(48000.0, 1, 256)) << row.name;
        EXPECT_EQ(row_host.latency_changed_calls.load(), row.changes_at_next_activate) << row.name;
        EXPECT_EQ(row_host.latency_changed_outside_activate.load(), 0) << row.name;
        EXPECT_EQ(row_host.request_restart_calls.load(), row.restarts) << row.name;
    }
}

TEST_F(GuiTest, RestoreWhileNotProcessingAppliesAtOnceAndAsksForARescan)
{
    auto instance = create();
    ASSERT_TRUE(open_editor(*instance));
    vorn::state::PluginState state = probe().context->capture_state();
    state.params["gain"] = 0.875f;
    state.params["mode"] = std::string("hot");
    probe().context->restore_state(state);
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.875);
    EXPECT_DOUBLE_EQ(clap_value(*instance, "mode"), 2.0);
    EXPECT_EQ(host.params_rescan_calls.load(), 1);
    EXPECT_EQ(host.last_rescan_flags.load(), abi::CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(probe().params_changed_notices.load(), 1);
    // The wrapper asks the host for no new size: the editor does that when it takes the loaded
    // size, and learns the host's answer.
    EXPECT_EQ(host.request_resize_calls.load(), 0);
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, RestoreWhileProcessingIsAppliedByTheAudioThread)
{
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing());
    ASSERT_TRUE(open_editor(*instance));
    vorn::state::PluginState state = probe().context->capture_state();
    state.params["gain"] = 0.0625f;

    const RestoreOutcome outcome = restore_while_processing(*instance, state);
    EXPECT_TRUE(outcome.restored);
    EXPECT_GE(outcome.statuses.size(), 1u);
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.0625);
    EXPECT_EQ(host.params_rescan_calls.load() + host.request_callback_calls.load() > 0, true);
    instance->plugin()->on_main_thread(instance->plugin());
    // Nothing asks the host for a size from the audio thread, where the state was applied.
    EXPECT_EQ(host.request_resize_calls.load(), 0);
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, RestoreWhileProcessingReturnsWhenApplyingItFails)
{
    // Applying the state fails on the audio thread: the plug-in refuses the configure that the
    // load runs again. The editor's thread, which waits for the state to come back, still
    // returns.
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing());
    ASSERT_TRUE(open_editor(*instance));
    probe().configure_answer = false;
    vorn::state::PluginState state = probe().context->capture_state();
    state.params["gain"] = 0.125f;

    const RestoreOutcome outcome = restore_while_processing(*instance, state);
    EXPECT_TRUE(outcome.restored);
    EXPECT_GE(outcome.statuses.size(), 1u);
    // The values applied before the failure stay, and processing goes on.
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.125);
    auto buffers = stereo_buffers(256);
    EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    instance->plugin()->on_main_thread(instance->plugin());
    gui(*instance).destroy(instance->plugin());
}

TEST_F(GuiTest, PluginJobsRunOnTheThreadTheyWerePostedForAndMayPostMore)
{
    vorn::PluginJobExecutors executors;
    probe().executors_out = &executors;
    auto instance = create();
    probe().executors_out = nullptr;
    ASSERT_TRUE(executors.run_on_main_thread && executors.run_in_background);
    const std::thread::id main_thread = std::this_thread::get_id();

    // Posted from another thread, the main-thread job waits for on_main_thread.
    std::vector<std::thread::id> main_jobs;
    test_plugin::post_chained_main_jobs(executors, main_jobs);
    EXPECT_EQ(host.request_callback_calls.load(), 1);

    // A background job runs on the worker while the main-thread jobs still wait.
    const std::optional<std::thread::id> background = test_plugin::run_background_job(executors);
    ASSERT_TRUE(background.has_value());
    EXPECT_NE(*background, main_thread);
    EXPECT_TRUE(main_jobs.empty());

    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(main_jobs, (std::vector<std::thread::id>{main_thread, main_thread}));
    executors = {};
}

TEST_F(GuiTest, TheLibrarysExitWaitsForABackgroundJobItsDestroyedInstanceLeftRunning)
{
    // A library of its own (a copy is loaded apart from the shared one), unloaded in this test.
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("vorn-exit-test-" + std::to_string(::getpid()) + ".clap");
    std::filesystem::copy_file(VORN_TEST_PLUGIN_CLAP, copy,
                               std::filesystem::copy_options::overwrite_existing);
    auto library = std::make_unique<test_host::ClapLibrary>(copy.string());
    std::filesystem::remove(copy);

    vorn::PluginJobExecutors executors;
    probe().executors_out = &executors;
    auto instance = std::make_unique<PluginInstance>(*library, host, test_plugin_id);
    probe().executors_out = nullptr;
    std::promise<void> started;
    std::promise<void> go_on;
    std::atomic<bool> finished{false};
    executors.run_in_background(
        [&, may_go_on = go_on.get_future().share()]
        {
            started.set_value();
            may_go_on.wait();
            finished.store(true);
        });
    started.get_future().wait();
    // The worker now holds the instance's last reference: destroy returns at once.
    executors = {};
    instance.reset();

    // The host unloads the library (deinit, then dlclose) while the job still runs: deinit must
    // wait for it, and for the worker that releases the instance after it.
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            go_on.set_value();
        });
    library.reset();
    EXPECT_TRUE(finished.load());
    releaser.join();
}

TEST_F(GuiTest, HostDestroyWithTheEditorOpenClosesItFirst)
{
    auto instance = create();
    ASSERT_TRUE(open_editor(*instance));
    ASSERT_EQ(host.timers().size(), 1u);
    instance->destroy();
    // The editor, whose context held the instance, is closed and unregistered, so the instance
    // goes (and with it its share of the worker thread, which must end before the library is
    // unloaded).
    EXPECT_EQ(probe().editor_closes.load(), 1);
    EXPECT_EQ(probe().context, nullptr);
    EXPECT_TRUE(host.timers().empty());
    EXPECT_TRUE(host.fds().empty());
}

} // namespace
} // namespace clap_tests

// Hosts that answer at once from inside the calls the wrapper makes to them: a restart, a state
// load or a reset inside request_restart during a process call on the main thread, a destroy
// inside a callback of on_main_thread, and job posts after destroy. Nothing may hang, use freed
// memory, reach the host after destroy or call a host function nested in itself.

#include "clap_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace clap_tests
{
namespace
{

using Callback = TestHost::Callback;
using vorn::testing::HangGuard;

// Every host extension but the thread check: the thread that created the instance is then its
// main thread.
const std::set<std::string> without_thread_check{
    abi::CLAP_EXT_GUI,        abi::CLAP_EXT_LATENCY,       abi::CLAP_EXT_PARAMS,
    abi::CLAP_EXT_VOICE_INFO, abi::CLAP_EXT_TIMER_SUPPORT, abi::CLAP_EXT_POSIX_FD_SUPPORT};

// What the host's calls reached so far, to compare before and after a destroy.
struct HostCalls
{
    int restarts = 0;
    int callbacks = 0;
    int thread_checks = 0;
    int rescans = 0;
    int latency_changes = 0;

    static HostCalls of(const TestHost& host)
    {
        return {host.request_restart_calls.load(), host.request_callback_calls.load(),
                host.thread_check_calls.load(), host.params_rescan_calls.load(),
                host.latency_changed_calls.load()};
    }
    friend bool operator==(const HostCalls&, const HostCalls&) = default;
};

class HostCallbacksTest : public ClapTest
{
protected:
    // A new instance for `host` (given the thread check or not) that is activated and processing;
    // null when it could not start.
    std::unique_ptr<PluginInstance> processing_instance(TestHost& host, bool thread_check)
    {
        renew_probe();
        if (!thread_check)
        {
            host.offer_only(without_thread_check);
        }
        auto instance = std::make_unique<PluginInstance>(test_library(), host, test_plugin_id);
        if (!instance->activate(48000.0, 1, 256) || !instance->start_processing())
        {
            return nullptr;
        }
        return instance;
    }

    static std::uint32_t latency(const PluginInstance& instance)
    {
        return extension<abi::clap_plugin_latency>(instance, abi::CLAP_EXT_LATENCY)
            .get(instance.plugin());
    }
};

TEST_F(HostCallbacksTest, AHostMayAnswerRequestRestartAtOnceDuringAProcessCallOnItsMainThread)
{
    // Offline renders and hosts without an audio thread process on their main thread: a latency
    // that run_block reports reaches the host during that process call, and the host deactivates,
    // activates, loads a state or resets right inside request_restart. None of that may wait for
    // a lock the process call holds.
    enum class Answer
    {
        Restart,
        Deactivate,
        LoadState,
        // A state whose configure reports yet another latency: the second request_restart comes
        // after the first returned, through on_main_thread.
        LoadStateWithNewLatency,
        Reset,
        Destroy,
    };
    struct Row
    {
        const char* name;
        Answer answer;
        bool thread_check;
        // The host calls on_main_thread right inside request_callback.
        bool callbacks_at_once = false;
    };
    const Row rows[] = {
        {"restart", Answer::Restart, true},
        {"restart, no thread check", Answer::Restart, false},
        {"deactivate", Answer::Deactivate, true},
        {"state load", Answer::LoadState, true},
        {"state load, no thread check", Answer::LoadState, false},
        {"state load with a new latency", Answer::LoadStateWithNewLatency, true},
        {"state load with a new latency, callbacks served at once", Answer::LoadStateWithNewLatency,
         true, true},
        {"reset", Answer::Reset, true},
        {"reset, no thread check", Answer::Reset, false},
        {"stop, deactivate and destroy", Answer::Destroy, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("request_restart during process: ") + row.name);
        TestHost row_host;
        const std::unique_ptr<PluginInstance> processing =
            processing_instance(row_host, row.thread_check);
        ASSERT_NE(processing, nullptr);
        PluginInstance& instance = *processing;
        const std::vector<std::uint8_t> saved = save(instance);

        std::vector<bool> answers;
        bool destroyed = false;
        row_host.during_callback(
            [&](Callback callback)
            {
                if (callback == Callback::RequestCallback && row.callbacks_at_once)
                {
                    instance.plugin()->on_main_thread(instance.plugin());
                    return;
                }
                if (callback != Callback::RequestRestart || !answers.empty())
                {
                    return;
                }
                switch (row.answer)
                {
                case Answer::Restart:
                    instance.stop_processing();
                    instance.deactivate();
                    answers.push_back(instance.activate(48000.0, 1, 256));
                    answers.push_back(instance.start_processing());
                    break;
                case Answer::Deactivate:
                    instance.stop_processing();
                    instance.deactivate();
                    answers.push_back(true);
                    break;
                case Answer::LoadState:
                    answers.push_back(load(instance, saved));
                    break;
                case Answer::LoadStateWithNewLatency:
                    probe().configure_latency = 48;
                    answers.push_back(load(instance, saved));
                    break;
                case Answer::Reset:
                    instance.plugin()->reset(instance.plugin());
                    answers.push_back(true);
                    break;
                case Answer::Destroy:
                    instance.stop_processing();
                    instance.deactivate();
                    instance.destroy();
                    destroyed = true;
                    answers.push_back(true);
                    break;
                }
            });

        probe().block_latency = 32;
        auto buffers = stereo_buffers(256);
        InputEvents events;
        events.param_value(0, hash_of("gain"), 0.25).param_value(128, hash_of("gain"), 0.75);
        const auto outcome = instance.process(*buffers, &events, nullptr);
        EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        EXPECT_EQ(answers, std::vector<bool>(answers.size(), true));
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(row_host.request_restart_calls.load(), row.callbacks_at_once ? 2 : 1);
        EXPECT_EQ(row_host.nested_callbacks.load(), 0);
        if (destroyed)
        {
            row_host.during_callback(nullptr);
            continue;
        }
        EXPECT_EQ(probe().run_block_calls.load(), 2u);

        if (row.answer == Answer::LoadStateWithNewLatency)
        {
            // The load's latency was queued, not run inside the first request_restart; a host that
            // serves callbacks at once was asked again once that had returned.
            EXPECT_EQ(latency(instance), 48u);
            if (!row.callbacks_at_once)
            {
                instance.plugin()->on_main_thread(instance.plugin());
            }
            EXPECT_EQ(row_host.request_restart_calls.load(), 2);
            EXPECT_EQ(row_host.nested_callbacks.load(), 0);
        }
        else
        {
            EXPECT_EQ(latency(instance), 32u);
        }
        // The host heard of a latency only inside activate.
        EXPECT_EQ(row_host.latency_changed_outside_activate.load(), 0);
        row_host.during_callback(nullptr);

        // The instance goes on processing after what the host did.
        if (row.answer != Answer::Deactivate)
        {
            probe().block_latency = -1;
            EXPECT_EQ(instance.process(*buffers, &events, nullptr).status,
                      abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
            EXPECT_EQ(probe().run_block_calls.load(), 4u);
        }
    }
}

TEST_F(HostCallbacksTest, ADestroyInsideACallbackOfOnMainThreadEndsTheInstanceWhenItReturns)
{
    // Two latency changes and two value changes wait for on_main_thread; the host stops,
    // deactivates and destroys the instance inside the request_restart. The other notices are
    // never passed on and nothing else reaches the host.
    struct Row
    {
        const char* name;
        bool editor_open;
        bool thread_check;
    };
    const Row rows[] = {
        {"plain", false, true},
        {"with the editor open", true, true},
        {"no thread check", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("destroy inside request_restart: ") + row.name);
        TestHost row_host;
        const std::unique_ptr<PluginInstance> processing =
            processing_instance(row_host, row.thread_check);
        ASSERT_NE(processing, nullptr);
        PluginInstance& instance = *processing;
        if (row.editor_open)
        {
            ASSERT_TRUE(open_editor(instance));
        }

        // Processed on another thread, so everything is queued for on_main_thread. Without the
        // thread check, any thread but the creating one is not the main thread.
        auto buffers = stereo_buffers(256);
        InputEvents values;
        values.param_value(0, hash_of("gain"), 0.25).param_value(0, hash_of("cutoff"), 0.5);
        std::thread audio(
            [&]
            {
                probe().block_latency = 32;
                instance.process(*buffers, nullptr, nullptr);
                probe().block_latency = 48;
                instance.process(*buffers, &values, nullptr);
            });
        audio.join();
        ASSERT_GE(row_host.request_callback_calls.load(), 1);

        std::optional<HostCalls> at_destroy;
        row_host.during_callback(
            [&](Callback callback)
            {
                if (callback != Callback::RequestRestart || at_destroy)
                {
                    return;
                }
                instance.stop_processing();
                instance.deactivate();
                instance.destroy();
                at_destroy = HostCalls::of(row_host);
            });
        // PluginInstance::destroy forgets the plug-in pointer: the host's copy calls on.
        const abi::clap_plugin* plugin = instance.plugin();
        plugin->on_main_thread(plugin);
        ASSERT_TRUE(at_destroy);
        EXPECT_EQ(HostCalls::of(row_host), *at_destroy);
        EXPECT_EQ(row_host.request_restart_calls.load(), 1);
        EXPECT_EQ(probe().param_value_notices.load(), 0);
        EXPECT_EQ(probe().editor_closes.load(), row.editor_open ? 1 : 0);
        row_host.during_callback(nullptr);
    }
}

TEST_F(HostCallbacksTest, JobPostsAfterDestroyAreDroppedWithoutCallingTheHost)
{
    // The plug-in keeps its job posters (they hold the instance) beyond destroy; a host may have
    // freed its clap_host record by then.
    enum class Poster
    {
        MainThreadJobFromAnotherThread,
        MainThreadJobFromTheMainThread,
        BackgroundJob,
    };
    struct Row
    {
        const char* name;
        Poster poster;
        bool thread_check;
    };
    const Row rows[] = {
        {"main-thread job from another thread", Poster::MainThreadJobFromAnotherThread, true},
        {"main-thread job from another thread, no thread check",
         Poster::MainThreadJobFromAnotherThread, false},
        {"main-thread job from the main thread", Poster::MainThreadJobFromTheMainThread, true},
        {"background job", Poster::BackgroundJob, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        renew_probe();
        TestHost row_host;
        if (!row.thread_check)
        {
            row_host.offer_only(without_thread_check);
        }
        vorn::PluginJobExecutors executors;
        probe().executors_out = &executors;
        auto instance = std::make_unique<PluginInstance>(test_library(), row_host, test_plugin_id);
        probe().executors_out = nullptr;
        ASSERT_TRUE(executors.run_on_main_thread && executors.run_in_background);
        instance->destroy();
        const HostCalls at_destroy = HostCalls::of(row_host);

        const auto ran = std::make_shared<std::atomic<bool>>(false);
        const vorn::PluginJob job = [ran] { *ran = true; };
        switch (row.poster)
        {
        case Poster::MainThreadJobFromAnotherThread:
            std::thread([&] { executors.run_on_main_thread(job); }).join();
            break;
        case Poster::MainThreadJobFromTheMainThread:
            executors.run_on_main_thread(job);
            break;
        case Poster::BackgroundJob:
        {
            executors.run_in_background(job);
            // The worker runs jobs in order: once another instance's job has run, a job queued
            // before it would have run too.
            vorn::PluginJobExecutors other_executors;
            probe().executors_out = &other_executors;
            TestHost other_host;
            PluginInstance other(test_library(), other_host, test_plugin_id);
            probe().executors_out = nullptr;
            auto other_ran = std::make_shared<std::promise<void>>();
            other_executors.run_in_background([other_ran] { other_ran->set_value(); });
            EXPECT_EQ(other_ran->get_future().wait_for(std::chrono::seconds(10)),
                      std::future_status::ready);
            other_executors = {};
            break;
        }
        }
        EXPECT_EQ(HostCalls::of(row_host), at_destroy);
        EXPECT_FALSE(*ran);
        executors = {};
    }
}

TEST_F(HostCallbacksTest, NoPostReachesTheHostOnceDestroyHasReturned)
{
    // A poster on another thread posts without pause while the host destroys the instance: a post
    // that was asking the host when destroy came finishes first, and no call comes after.
    const HangGuard hang_guard("posts racing destroy");
    vorn::PluginJobExecutors executors;
    probe().executors_out = &executors;
    auto instance = create();
    probe().executors_out = nullptr;
    std::atomic<bool> destroyed{false};
    std::atomic<int> posts_after_destroy{0};
    std::thread poster(
        [&]
        {
            // A fixed number of posts once destroy returned, so the check below has something
            // to catch.
            constexpr int posts_once_destroyed = 200;
            while (posts_after_destroy.load() < posts_once_destroyed)
            {
                const bool after = destroyed.load();
                executors.run_on_main_thread([] {});
                if (after)
                {
                    ++posts_after_destroy;
                }
            }
        });
    // Let the poster get going before the destroy.
    while (host.request_callback_calls.load() < 10)
    {
        std::this_thread::yield();
    }
    instance->destroy();
    const HostCalls at_destroy = HostCalls::of(host);
    destroyed = true;
    poster.join();
    EXPECT_EQ(HostCalls::of(host), at_destroy);
    executors = {};
}

} // namespace
} // namespace clap_tests

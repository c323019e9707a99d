#include "vst3_fixture.hpp"

#include "tests/host/test_plugin/job_threads.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace vst3_tests
{
namespace
{

using Vst3MainThread = Vst3Test;

TEST_F(Vst3MainThread, AudioThreadTasksRunLaterThroughTheHostsRunLoop)
{
    auto instance = create();
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    ASSERT_EQ(run_loop.registrations.size(), 1U);
    abi::IPlugView* view = instance->controller->vtbl->createView(instance->controller, "editor");
    PlugFrame frame(&run_loop);
    view->vtbl->setFrame(view, frame.frame());
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "X11EmbedWindowID"), abi::kResultOk);
    activate(*instance);

    ParameterChanges changes;
    changes.add(hash_of("gain"), 0, 0.1);
    changes.add(hash_of("cutoff"), 10, 0.2);
    changes.add(hash_of("steps"), 20, 0.5);
    std::thread audio(
        [&]
        {
            StereoBlock block(64);
            instance->processor->vtbl->process(instance->processor, &block.data(64, &changes));
        });
    audio.join();
    EXPECT_EQ(probe.param_value_notices.load(), 0);

    // One wake-up passes every notice on, in the parameters' order.
    EXPECT_EQ(run_loop.run_pending(), 1);
    EXPECT_EQ(probe.param_value_notices.load(), 3);
    EXPECT_STREQ(probe.last_notice_id.data(), "cutoff");
    EXPECT_EQ(run_loop.run_pending(), 0);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
    instance.reset();
    EXPECT_TRUE(run_loop.registrations.empty());
}

TEST_F(Vst3MainThread, PluginJobsRunOnTheThreadTheyWerePostedForAndMayPostMore)
{
    vorn::PluginJobExecutors executors;
    probe.executors_out = &executors;
    auto instance = create();
    probe.executors_out = nullptr;
    ASSERT_TRUE(executors.run_on_main_thread && executors.run_in_background);
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    const std::thread::id main_thread = std::this_thread::get_id();

    // Posted from another thread, the main-thread job waits for the host's run loop.
    std::vector<std::thread::id> main_jobs;
    test_plugin::post_chained_main_jobs(executors, main_jobs);

    // A background job runs on the worker while the main-thread jobs still wait.
    const std::optional<std::thread::id> background = test_plugin::run_background_job(executors);
    ASSERT_TRUE(background.has_value());
    EXPECT_NE(*background, main_thread);
    EXPECT_TRUE(main_jobs.empty());

    EXPECT_EQ(run_loop.run_pending(), 1);
    EXPECT_EQ(main_jobs, (std::vector<std::thread::id>{main_thread, main_thread}));
    executors = {};
}

TEST_F(Vst3MainThread, AReleasedInstanceGivesBackTheHostsObjectsWhileABackgroundJobStillHoldsIt)
{
    vorn::PluginJobExecutors executors;
    probe.executors_out = &executors;
    auto instance = create();
    probe.executors_out = nullptr;
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    ASSERT_EQ(run_loop.registrations.size(), 1U);

    // The worker holds the instance's shared state while this job runs.
    std::promise<void> started;
    std::promise<void> finish;
    executors.run_in_background(
        [&, go_on = finish.get_future().share()]
        {
            started.set_value();
            go_on.wait();
        });
    started.get_future().wait();
    executors = {};
    instance.reset();

    // The host may free its run loop and handler once it released the instance: the last
    // reference, dropped on the worker thread, must find nothing of the host's left to call.
    EXPECT_TRUE(run_loop.registrations.empty());
    EXPECT_EQ(handler.ref_count.load(), 1U);
    finish.set_value();

    // The worker runs its jobs in order: once another instance's job ran, the first instance's
    // state has gone, on the worker thread.
    vorn::PluginJobExecutors other;
    probe.executors_out = &other;
    auto second = create();
    probe.executors_out = nullptr;
    EXPECT_TRUE(test_plugin::run_background_job(other).has_value());
    other = {};
    EXPECT_TRUE(run_loop.registrations.empty());
}

TEST_F(Vst3MainThread, AProcessExitingWhileAWorkerReleasesTheLastInstanceExitsCleanly)
{
    // A host that quits right after releasing an instance whose background job still runs: the
    // library's statics go while the worker thread releases the instance.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vorn::PluginJobExecutors executors;
            probe.executors_out = &executors;
            auto instance = create();
            probe.executors_out = nullptr;
            std::promise<void> started;
            std::promise<void> go_on;
            executors.run_in_background(
                [&, may_go_on = go_on.get_future().share()]
                {
                    started.set_value();
                    may_go_on.wait();
                });
            started.get_future().wait();
            executors = {};
            instance.reset();
            std::thread(
                [&]
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    go_on.set_value();
                })
                .detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Vst3MainThread, AParameterThatChangedManyTimesIsToldOnceWithItsLatestValue)
{
    auto instance = create();
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    abi::IPlugView* view = instance->controller->vtbl->createView(instance->controller, "editor");
    PlugFrame frame(&run_loop);
    view->vtbl->setFrame(view, frame.frame());
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "X11EmbedWindowID"), abi::kResultOk);
    activate(*instance, 48000.0, 8192);

    // 5000 changes of one parameter, more than the main-thread queue holds.
    ParameterChanges changes;
    for (int i = 0; i < 5000; ++i)
    {
        changes.add(hash_of("gain"), 0, (i % 2 == 0) ? 0.25 : 0.75);
    }
    const auto process_on_audio_thread = [&](ParameterChanges& block_changes)
    {
        std::thread audio(
            [&]
            {
                StereoBlock block(64);
                EXPECT_EQ(instance->processor->vtbl->process(instance->processor,
                                                             &block.data(64, &block_changes)),
                          abi::kResultOk);
            });
        audio.join();
    };
    process_on_audio_thread(changes);
    drain_main_thread();
    EXPECT_EQ(probe.param_value_notices.load(), 1);
    EXPECT_STREQ(probe.last_notice_id.data(), "gain");
    EXPECT_FLOAT_EQ(probe.last_notice_value, 0.75f);

    ParameterChanges one;
    one.add(hash_of("gain"), 0, 0.5);
    process_on_audio_thread(one);
    drain_main_thread();
    EXPECT_EQ(probe.param_value_notices.load(), 2);
    EXPECT_FLOAT_EQ(probe.last_notice_value, 0.5f);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3MainThread, WithoutAHostRunLoopTasksRunAtTheNextMainThreadCall)
{
    auto instance = create();
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    activate(*instance);
    probe.block_latency = 256;
    std::thread audio(
        [&]
        {
            StereoBlock block(64);
            instance->processor->vtbl->process(instance->processor, &block.data(64));
        });
    audio.join();
    EXPECT_TRUE(handler.restarts().empty());
    // Any main-thread call of the host runs what waits.
    EXPECT_EQ(instance->controller->vtbl->getParameterCount(instance->controller), 8);
    EXPECT_EQ(handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
    EXPECT_EQ(instance->controller->vtbl->getParameterCount(instance->controller), 8);
    EXPECT_EQ(handler.restarts().size(), 1U);
}

TEST_F(Vst3MainThread, TasksOfADestroyedInstanceNeverRun)
{
    auto instance = create();
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    activate(*instance);
    probe.block_latency = 99;
    std::thread audio(
        [&]
        {
            StereoBlock block(64);
            instance->processor->vtbl->process(instance->processor, &block.data(64));
        });
    audio.join();
    instance.reset();
    // The library's run loop is woken, but the queue went with the instance.
    vorn_test_probe();
    drain_main_thread();
    EXPECT_TRUE(handler.restarts().empty());
    EXPECT_EQ(handler.ref_count.load(), 1U);
}

} // namespace
} // namespace vst3_tests

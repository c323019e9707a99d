#pragma once

// Posts plug-in jobs through the posters an instance handed out and records the threads they run
// on, for the tests of both standards.

#include "plugin_job_executors.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace test_plugin
{

// From a thread of its own, posts a main-thread job that records its thread and then posts a
// second one that does the same. `executors` and `threads` must outlive both jobs.
inline void post_chained_main_jobs(const vorn::PluginJobExecutors& executors,
                                   std::vector<std::thread::id>& threads)
{
    std::thread poster(
        [&]
        {
            executors.run_on_main_thread(
                [&]
                {
                    threads.push_back(std::this_thread::get_id());
                    executors.run_on_main_thread(
                        [&] { threads.push_back(std::this_thread::get_id()); });
                });
        });
    poster.join();
}

// Posts a background job and waits for it (10 s at most): the thread it ran on, or nothing.
inline std::optional<std::thread::id> run_background_job(const vorn::PluginJobExecutors& executors)
{
    const auto ran = std::make_shared<std::promise<std::thread::id>>();
    auto thread = ran->get_future();
    executors.run_in_background([ran] { ran->set_value(std::this_thread::get_id()); });
    if (thread.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        return std::nullopt;
    }
    return thread.get();
}

} // namespace test_plugin

#include "event_loop/bg_worker.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using vorn::event_loop::shared_worker;
using vorn::event_loop::WorkerLease;

// Number of threads of this process named "bg-worker".
int worker_threads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "bg-worker" ? 1 : 0;
    }
    return count;
}

bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the tests post: an action to run on the worker.
using Task = std::function<void()>;

// Stands in for a wrapper instance; each kind gets its own worker.
template <int Kind>
struct Instance
{
    void run_main_task(const Task& task) const { task(); }
    WorkerLease<Instance, Task> lease;
};

template <int Kind>
std::shared_ptr<Instance<Kind>> make_instance()
{
    auto instance = std::make_shared<Instance<Kind>>();
    instance->lease = shared_worker<Instance<Kind>, Task>(instance);
    return instance;
}

// Records the order of tasks; safe to use from the worker and the test thread.
struct Journal
{
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(std::string entry)
    {
        const std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> read()
    {
        const std::lock_guard lock(mutex);
        return entries;
    }
};

std::string thread_name()
{
    return std::string(vorn_log::current_thread_name());
}

TEST(BgWorker, InstancesOfOneKindShareOneThreadAndKindsDoNot)
{
    ASSERT_EQ(worker_threads(), 0);
    auto first = make_instance<1>();
    auto second = make_instance<1>();
    auto other_kind = make_instance<2>();
    EXPECT_EQ(first->lease.worker, second->lease.worker);
    EXPECT_EQ(worker_threads(), 2);

    std::promise<std::thread::id> first_thread;
    std::promise<std::thread::id> second_thread;
    std::promise<std::thread::id> other_thread;
    std::promise<std::string> name;
    first->lease.post(
        [&]
        {
            first_thread.set_value(std::this_thread::get_id());
            name.set_value(thread_name());
        });
    second->lease.post([&] { second_thread.set_value(std::this_thread::get_id()); });
    other_kind->lease.post([&] { other_thread.set_value(std::this_thread::get_id()); });
    const auto shared_id = first_thread.get_future().get();
    EXPECT_EQ(second_thread.get_future().get(), shared_id);
    EXPECT_NE(other_thread.get_future().get(), shared_id);
    EXPECT_NE(shared_id, std::this_thread::get_id());
    EXPECT_EQ(name.get_future().get(), "bg-worker");
}

TEST(BgWorker, StopsWithTheLastLeaseAndStartsAgain)
{
    Journal journal;
    // The tasks' owner outlives the leases, so the tasks queued ahead of the stop still run.
    const auto runner = std::make_shared<Instance<6>>();
    for (int round = 0; round < 3; ++round)
    {
        auto first = std::make_unique<WorkerLease<Instance<6>, Task>>(
            shared_worker<Instance<6>, Task>(runner));
        auto second = std::make_unique<WorkerLease<Instance<6>, Task>>(
            shared_worker<Instance<6>, Task>(runner));
        EXPECT_EQ(worker_threads(), 1) << round;
        for (int i = 0; i < 100; ++i)
        {
            second->post([&, i] { journal.add(std::to_string(i)); });
        }
        first.reset();
        EXPECT_EQ(worker_threads(), 1) << round;
        // The thread is joined before the last release returns.
        const auto worker = std::weak_ptr(second->worker);
        second.reset();
        EXPECT_TRUE(worker.expired());
        // The join has returned and every queued task has run; the kernel may list the
        // ended thread in /proc for a moment after the join, so its name goes eventually.
        const auto entries = journal.read();
        ASSERT_EQ(entries.size(), 100u * static_cast<unsigned>(round + 1));
        EXPECT_EQ(entries.back(), "99");
        EXPECT_TRUE(eventually([] { return worker_threads() == 0; })) << round;
    }
}

TEST(BgWorker, TasksOfTheLastInstanceAreDroppedWhenItGoes)
{
    std::atomic<int> ran{0};
    auto instance = make_instance<7>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    instance->lease.post(
        [&, released]
        {
            started.set_value();
            released.wait();
            ++ran;
        });
    for (int i = 0; i < 10; ++i)
    {
        instance->lease.post([&] { ++ran; });
    }
    started.get_future().wait();
    const std::weak_ptr<Instance<7>> weak = instance;
    std::jthread destroyer([&] { instance.reset(); });
    // The running task keeps the instance alive until it returns; the queued ones are dropped.
    ASSERT_TRUE(eventually([&] { return weak.use_count() == 1; }));
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(eventually([] { return worker_threads() == 0; }));
    EXPECT_EQ(ran.load(), 1);
}

TEST(BgWorker, TasksOfADestroyedInstanceAreDroppedAndOthersStillRun)
{
    Journal journal;
    auto keeper = make_instance<1>();
    auto doomed = make_instance<1>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    keeper->lease.post(
        [&, released]
        {
            released.wait();
            journal.add("keeper 1");
        });
    doomed->lease.post([&] { journal.add("doomed"); });
    keeper->lease.post([&] { journal.add("keeper 2"); });
    doomed.reset();
    release.set_value();
    std::promise<void> done;
    keeper->lease.post([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(journal.read(), (std::vector<std::string>{"keeper 1", "keeper 2"}));
}

TEST(BgWorker, AnInstanceReleasedByItsOwnTaskStopsTheWorkerAndTheExitWaitsForIt)
{
    auto instance = make_instance<3>();
    std::weak_ptr<Instance<3>> weak = instance;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> task_started;
    instance->lease.post(
        [released, &task_started]
        {
            task_started.set_value();
            released.wait();
        });
    task_started.get_future().wait();
    // The worker holds the only strong reference now; when the task returns, the instance, its
    // lease and with it the worker are released on the worker thread.
    instance.reset();
    release.set_value();
    // What a library's exit does: once it returns, the task has ended, the instance has gone and
    // the thread has been joined (the kernel lists a joined thread a little longer).
    vorn::event_loop::wait_for_worker_threads();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(eventually([] { return worker_threads() == 0; }));

    // The next instance of the kind gets a new worker.
    auto next = make_instance<3>();
    std::promise<void> ran;
    next->lease.post([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

std::vector<std::string> reports;
std::mutex reports_mutex;
void record_report(std::string_view message, const std::source_location&)
{
    const std::lock_guard lock(reports_mutex);
    reports.emplace_back(message);
}

TEST(BgWorker, AFatalErrorInATaskEndsTheWorkerAndIsReportedAtStop)
{
    {
        const std::lock_guard lock(reports_mutex);
        reports.clear();
    }
    vorn::set_panic_hook(&record_report);
    auto instance = make_instance<4>();
    std::promise<void> failing;
    instance->lease.post(
        [&]
        {
            failing.set_value();
            vorn::fatal("task failed");
        });
    failing.get_future().wait();
    EXPECT_TRUE(eventually([] { return worker_threads() == 0; }));
    bool ran = false;
    instance->lease.post([&] { ran = true; }); // dropped: the thread has ended
    instance.reset();
    vorn::set_panic_hook(nullptr);
    EXPECT_FALSE(ran);
    const std::lock_guard lock(reports_mutex);
    EXPECT_EQ(reports, (std::vector<std::string>{"task failed", "Worker thread panicked"}));
}

TEST(BgWorker, ManyThreadsCreatingInstancesAtOnceShareOneWorker)
{
    std::vector<std::shared_ptr<Instance<5>>> instances(8);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : instances)
        {
            threads.emplace_back([&slot] { slot = make_instance<5>(); });
        }
    }
    for (const auto& instance : instances)
    {
        EXPECT_EQ(instance->lease.worker, instances.front()->lease.worker);
    }
    std::atomic<int> count{0};
    {
        std::vector<std::jthread> posters;
        for (const auto& instance : instances)
        {
            posters.emplace_back(
                [&instance, &count]
                {
                    for (int i = 0; i < 500; ++i)
                    {
                        instance->lease.post([&count] { ++count; });
                    }
                });
        }
    }
    // Tasks run in order, so once this one has run every earlier one has.
    std::promise<void> drained;
    instances.front()->lease.post([&] { drained.set_value(); });
    drained.get_future().wait();
    instances.clear();
    EXPECT_EQ(count.load(), 8 * 500);
    // The worker may have held the last reference to the first instance for a moment, in which
    // case the worker ends on its own thread rather than being joined here.
    EXPECT_TRUE(eventually([] { return worker_threads() == 0; }));
}

} // namespace

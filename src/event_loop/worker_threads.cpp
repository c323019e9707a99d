#include "event_loop/worker_threads.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn::event_loop
{
namespace
{

std::atomic<int> tasks_under_way{0};

// Joins what is left when the library's statics go (a host that unloads it without its exit
// call). Made at the first retirement, after the statics the threads use, so it goes before them.
class RetiredThreads
{
public:
    ~RetiredThreads() { join(); }

    void add(std::thread thread)
    {
        const std::lock_guard lock(mutex_);
        threads_.push_back(std::move(thread));
    }

    void join()
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

RetiredThreads& retired()
{
    static RetiredThreads threads;
    return threads;
}

// Set at the first retirement, so that waiting before it makes no registry.
std::atomic<bool> any_retired{false};

} // namespace

WorkerTaskScope::WorkerTaskScope() noexcept
{
    tasks_under_way.fetch_add(1);
}

WorkerTaskScope::~WorkerTaskScope()
{
    if (tasks_under_way.fetch_sub(1) == 1)
    {
        tasks_under_way.notify_all();
    }
}

void retire_thread(std::thread thread)
{
    retired().add(std::move(thread));
    any_retired.store(true);
}

void wait_for_worker_threads()
{
    // A thread retires itself inside a task (releasing its last owner), so once no task is under
    // way every thread that will retire has.
    for (int under_way = tasks_under_way.load(); under_way != 0; under_way = tasks_under_way.load())
    {
        tasks_under_way.wait(under_way);
    }
    join_retired_threads();
}

void join_retired_threads()
{
    if (any_retired.load())
    {
        retired().join();
    }
}

} // namespace vorn::event_loop

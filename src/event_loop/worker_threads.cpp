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

// A thread retires itself inside a task (releasing its last owner), so once no task is under way
// every thread that will retire has.
void wait_for_tasks_under_way()
{
    for (int under_way = tasks_under_way.load(); under_way != 0; under_way = tasks_under_way.load())
    {
        tasks_under_way.wait(under_way);
    }
}

// Joins what is left when the library's statics go (a host that unloads it without its exit
// call, a process that exits while a worker still releases an instance): first waits for the
// tasks under way, as a thread may still retire itself in one.
class RetiredThreads
{
public:
    constexpr RetiredThreads() = default;
    ~RetiredThreads()
    {
        wait_for_tasks_under_way();
        join();
    }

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

// Constant-initialised, so it exists before any code of the library runs, and its destructor is
// registered when the library is loaded: it goes after every static made later, such as the main
// run loop, whose holder still waits for worker threads (and so uses this) when it goes.
constinit RetiredThreads retired;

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
    retired.add(std::move(thread));
}

void wait_for_worker_threads()
{
    wait_for_tasks_under_way();
    join_retired_threads();
}

void join_retired_threads()
{
    retired.join();
}

} // namespace vorn::event_loop

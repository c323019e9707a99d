#include "event_loop/host_call_scope.hpp"

#include "event_loop/main_thread.hpp"
#include "event_loop/run_loop.hpp"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vorn::event_loop
{
namespace
{

// The calls into the host in progress, all on one thread (the host's main thread), and whether a
// drain was left for later meanwhile. Not thread_local: a library loaded at run time gets its
// thread-local storage allocated on a thread's first access, and the audio thread's path asks
// too (a host that processes on its main thread).
std::atomic<int> depth{0};
std::atomic<pthread_t> owner{};
std::atomic<bool> drain_deferred{false};

// The work instances left for after the outermost call. Guarded although a host opens scopes on
// its main thread alone: several hosts in one process (test hosts) may drive instances of one
// library from threads of their own.
struct Deferred
{
    std::mutex mutex;
    std::vector<std::function<void()>> work;
};

Deferred& deferred()
{
    static Deferred list;
    return list;
}

} // namespace

HostCallScope::HostCallScope() noexcept
{
    if (depth.load() == 0)
    {
        owner.store(pthread_self());
    }
    depth.fetch_add(1);
}

HostCallScope::~HostCallScope()
{
    depth.fetch_sub(1);
}

bool HostCallScope::active() noexcept
{
    return depth.load() > 0 && pthread_equal(owner.load(), pthread_self()) != 0;
}

void HostCallScope::defer_drain() noexcept
{
    drain_deferred.store(true);
}

void HostCallScope::defer(std::function<void()> resume)
{
    Deferred& list = deferred();
    const std::lock_guard lock(list.mutex);
    list.work.push_back(std::move(resume));
}

void HostCallScope::resume_deferred()
{
    if (active())
    {
        return;
    }
    // Taken first, and run with no lock held: a resume calls the host, which may call back in and
    // defer anew from inside a call of its own; that call resumes what it left.
    std::vector<std::function<void()>> work;
    {
        Deferred& list = deferred();
        const std::lock_guard lock(list.mutex);
        work.swap(list.work);
    }
    for (const std::function<void()>& resume : work)
    {
        resume();
    }
    // The tasks of the library's main-thread queues run on the process's main thread.
    RunLoop& loop = RunLoop::main();
    if (running_on_main_thread() && (drain_deferred.exchange(false) || loop.woken()))
    {
        loop.perform_signalled();
    }
}

} // namespace vorn::event_loop

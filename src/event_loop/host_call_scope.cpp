#include "event_loop/host_call_scope.hpp"

#include "event_loop/run_loop.hpp"

#include <pthread.h>

#include <atomic>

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
    if (depth.fetch_sub(1) == 1 && drain_deferred.exchange(false))
    {
        RunLoop::main().wake_up();
    }
}

bool HostCallScope::active() noexcept
{
    return depth.load() > 0 && pthread_equal(owner.load(), pthread_self()) != 0;
}

void HostCallScope::defer_drain() noexcept
{
    drain_deferred.store(true);
}

} // namespace vorn::event_loop

#include "event_loop/main_thread.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace vorn::event_loop
{
namespace
{

// The initial thread's handle, once it has been seen. Its handle never changes while the process
// lives, so from then on a handle comparison answers for every thread.
std::atomic<pthread_t> initial_thread{};
std::atomic<bool> initial_thread_known{false};

// The last thread found not to be the initial one while that one was still unseen (a host's audio
// thread asks on every block). A live thread's handle is never another live thread's, so a thread
// whose handle matches is not the initial thread, whichever non-initial thread stored it last.
std::atomic<pthread_t> other_thread{};
std::atomic<bool> other_thread_known{false};

} // namespace

bool running_on_main_thread() noexcept
{
    // Acquire pairs with the release below, so the handle read here is the one stored.
    if (initial_thread_known.load(std::memory_order_acquire))
    {
        return pthread_equal(pthread_self(), initial_thread.load(std::memory_order_relaxed)) != 0;
    }
    const pthread_t self = pthread_self();
    // Acquire pairs with the release below; any handle read after it is a non-initial thread's.
    if (other_thread_known.load(std::memory_order_acquire) &&
        pthread_equal(self, other_thread.load(std::memory_order_relaxed)) != 0)
    {
        return false;
    }
    // The initial thread's id equals the process id.
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != ::getpid())
    {
        other_thread.store(self, std::memory_order_relaxed);
        other_thread_known.store(true, std::memory_order_release);
        return false;
    }
    initial_thread.store(self, std::memory_order_relaxed);
    initial_thread_known.store(true, std::memory_order_release);
    return true;
}

} // namespace vorn::event_loop

#include "event_loop/main_thread.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::event_loop
{

bool running_on_main_thread() noexcept
{
    // The initial thread's id equals the process id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

} // namespace vorn::event_loop

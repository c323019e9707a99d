/*
 * Keeps a per-thread name pointer for log lines, passes a copy cut to the kernel's limit to the
 * kernel, and reads the kernel's id of the calling thread.
 */
#include "vorn_log/thread_name.hpp"

#include <array>
#include <cstring>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn_log
{
namespace
{

thread_local const char* thread_name = nullptr;

// Linux keeps 15 bytes of a thread's name plus the NUL.
constexpr std::size_t kernel_name_capacity = 16;

} // namespace

std::string_view current_thread_name() noexcept
{
    return thread_name != nullptr ? std::string_view(thread_name) : std::string_view();
}

void set_current_thread_name(const char* name) noexcept
{
    // Only the pointer is kept, not a copy, hence the lifetime rule on `name`.
    thread_name = name;
    std::array<char, kernel_name_capacity> kernel_name{};
    // The zeroed array and the size-1 limit keep a NUL; "bg-worker-thread-7" (18 bytes) is cut to
    // its first 15. The result of pthread_setname_np is not checked.
    std::strncpy(kernel_name.data(), name, kernel_name.size() - 1);
    pthread_setname_np(pthread_self(), kernel_name.data());
}

long current_thread_id() noexcept
{
    // The kernel's thread id, not the value pthread_self returns.
    return static_cast<long>(syscall(SYS_gettid));
}

} // namespace vorn_log

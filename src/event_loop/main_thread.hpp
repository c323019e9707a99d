#pragma once

namespace vorn::event_loop
{

// True on the process's initial thread, which Linux hosts use as their main (GUI) thread.
// Any thread; one system call, no allocation.
[[nodiscard]] bool running_on_main_thread() noexcept;

} // namespace vorn::event_loop

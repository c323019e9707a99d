#pragma once

namespace vorn::event_loop
{

// True on the process's initial thread, which Linux hosts use as their main (GUI) thread.
// Any thread; no allocation. Only until the initial thread has asked once does it cost a system
// call; after that (hosts create instances on their main thread) it never enters the kernel, so
// the audio thread may ask.
[[nodiscard]] bool running_on_main_thread() noexcept;

} // namespace vorn::event_loop

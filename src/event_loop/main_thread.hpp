#pragma once

namespace vorn::event_loop
{

// True on the process's initial thread, which Linux hosts use as their main (GUI) thread.
// Any thread; no allocation. Once the initial thread has asked, no thread enters the kernel to
// answer; before that, only a thread that is not the last one to have asked does (a host's audio
// thread asks on every block and pays once), so the audio thread may ask.
[[nodiscard]] bool running_on_main_thread() noexcept;

} // namespace vorn::event_loop

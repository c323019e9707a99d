#pragma once

#include <string_view>

namespace vorn_log
{

// The name the framework gave the calling thread ("bg-worker"); empty for every other thread,
// the host's included. Log lines and the panic report show it.
[[nodiscard]] std::string_view current_thread_name() noexcept;

// Names the calling thread for the log and, cut to the 15 bytes the kernel keeps, for debuggers.
// `name` must outlive the thread (a literal).
void set_current_thread_name(const char* name) noexcept;

// The kernel's id of the calling thread, as shown in log lines.
[[nodiscard]] long current_thread_id() noexcept;

} // namespace vorn_log

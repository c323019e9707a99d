#pragma once

// Hosts set plug-ins up on their main thread and process on an audio thread. The benchmarks run
// on a second thread; the process's initial thread serves as the main thread and runs what the
// cases hand it (creating, activating, deactivating and destroying plug-ins).

#include <functional>

namespace bench
{

// Runs `task` on the main thread and waits for it; rethrows what it throws. Benchmark thread.
void run_on_main_thread(const std::function<void()>& task);

// Runs `body` on a new thread while the calling (initial) thread serves run_on_main_thread,
// until `body` returns.
void serve_main_thread_while(const std::function<void()>& body);

} // namespace bench

#pragma once

// Hosts set plug-ins up on their main thread and process on an audio thread. The benchmarks run
// on a second thread; the process's initial thread serves as the main thread and runs what the
// cases hand it (creating, activating, deactivating and destroying plug-ins). Between those tasks
// it serves the plug-ins as a host's main loop does while audio is processed: it runs the
// registered services whenever one of their file descriptors becomes readable, and at least
// every SERVICE_INTERVAL.

#include <chrono>
#include <functional>
#include <vector>

namespace bench
{

// How long the main thread sleeps at most between two rounds of its services.
inline constexpr std::chrono::microseconds SERVICE_INTERVAL{500};

// Runs `task` on the main thread and waits for it; rethrows what it throws. Benchmark thread.
void run_on_main_thread(const std::function<void()>& task);

// Runs `body` on a new thread while the calling (initial) thread serves run_on_main_thread and
// the services, until `body` returns.
void serve_main_thread_while(const std::function<void()>& body);

// Main-thread work of one plug-in session, registered for as long as the object lives. Made and
// destroyed on the main thread (inside a run_on_main_thread task).
class MainThreadService
{
public:
    // `serve` runs on the main thread each round; `watched_fds` (may be empty) answers, each
    // round, the descriptors whose readability should wake the main thread at once.
    MainThreadService(std::function<void()> serve, std::function<std::vector<int>()> watched_fds);
    ~MainThreadService();
    MainThreadService(const MainThreadService&) = delete;
    MainThreadService& operator=(const MainThreadService&) = delete;

    void serve() const { serve_(); }
    [[nodiscard]] std::vector<int> watched_fds() const
    {
        return watched_fds_ ? watched_fds_() : std::vector<int>{};
    }

private:
    std::function<void()> serve_;
    std::function<std::vector<int>()> watched_fds_;
};

} // namespace bench

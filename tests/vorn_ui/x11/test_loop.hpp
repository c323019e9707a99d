#pragma once

#include "vorn_ui/window/window_scheduler.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace x11_tests
{

// The test's own main loop for the windows under test: their timers and file-descriptor watches,
// run by the passes the test makes, as a host's loop runs an editor's.
class TestLoop final : public vorn::ui::WindowScheduler
{
public:
    [[nodiscard]] Id add_timer(std::chrono::milliseconds period,
                               std::function<void()> on_tick) override;
    [[nodiscard]] Id add_fd_watch(int fd, std::function<void()> on_readable) override;
    void remove(Id id) override;

    // Every fd that has a watch, each once.
    [[nodiscard]] std::vector<int> watched_fds() const;

    // One pass: waits until a watched fd is readable or the next timer is due, at most
    // `max_wait`, then runs the ready fds' watches and the due timers.
    void run_once(std::chrono::milliseconds max_wait);

    // Runs passes, each waiting at most `wait`, until `done` holds, at most `max_passes` of them;
    // whether it held. `done` is asked before the first pass too. Nothing sleeps: a pass ends as
    // soon as something is ready.
    [[nodiscard]] bool pump_until(const std::function<bool()>& done, int max_passes = 200,
                                  std::chrono::milliseconds wait = std::chrono::milliseconds(50));

private:
    struct Watch
    {
        Id id = 0;
        // -1 for a timer.
        int fd = -1;
        std::chrono::steady_clock::duration period{};
        std::chrono::steady_clock::time_point last_run{};
        std::function<void()> callback;
        bool removed = false;
    };

    // Shared so that a pass keeps a callback alive while it runs, even when it removes itself.
    std::vector<std::shared_ptr<Watch>> watches_;
    Id next_id_ = 1;
};

} // namespace x11_tests

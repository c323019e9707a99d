#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vorn::ui
{

// What runs an editor window on the host's main thread: its frame timer and the watch on its X
// connection's file descriptor. The program that opens the window fills it from its own main loop
// (the GUI adapter from the library's run loop, which the wrappers connect to the host). Main
// thread only; every callback runs on the main thread.
class WindowScheduler
{
public:
    // Identifies a timer or a watch; never reused. 0 is none.
    using Id = std::uint64_t;

    virtual ~WindowScheduler() = default;

    // `on_tick` runs about every `period`, the first time one period from now.
    [[nodiscard]] virtual Id add_timer(std::chrono::milliseconds period,
                                       std::function<void()> on_tick) = 0;
    // `on_readable` runs whenever `fd` is readable (or hung up, so that its owner sees the error).
    [[nodiscard]] virtual Id add_fd_watch(int fd, std::function<void()> on_readable) = 0;
    // The timer or watch never runs again; also from inside any callback, its own included. An
    // unknown id (0 too) is ignored.
    virtual void remove(Id id) = 0;
};

} // namespace vorn::ui

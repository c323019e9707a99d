#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn::event_loop
{

// A unit of main-thread work that any thread can signal. Several signals before the source is
// performed coalesce into one perform call.
class RunLoopSource
{
public:
    // `order` ranks sources performed in one pass (lower first).
    RunLoopSource(int order, std::function<void()> perform);

    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;

    // Any thread; never waits, never allocates. Marks the source for the next pass of its run
    // loop; the caller then wakes the loop (RunLoop::wake_up).
    void signal() noexcept;

    // After this the source is never performed again.
    void invalidate() noexcept;
    [[nodiscard]] bool is_valid() const noexcept;
    [[nodiscard]] int order() const noexcept { return order_; }

private:
    friend class RunLoop;

    // True when the source was signalled and is still valid; clears the signal.
    bool take_signal() noexcept;

    int order_;
    std::function<void()> perform_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> valid_{true};
};

// The library's main run loop: a set of sources performed on the main thread. A signal wakes it
// through an eventfd; whoever drives the loop (the host's own run loop, or a test) watches
// `wake_fd` and calls `perform_signalled` on the main thread when it becomes readable.
class RunLoop
{
public:
    // The run loop of this library (one per loaded library: symbols are hidden).
    static RunLoop& main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The eventfd that becomes readable after `wake_up`.
    [[nodiscard]] int wake_fd() const noexcept { return wake_fd_; }

    // Any thread; may allocate, so never from the audio thread.
    void add_source(std::shared_ptr<RunLoopSource> source);
    void remove_source(const RunLoopSource& source);

    // Any thread; never waits, never allocates. Only the first wake-up after a pass writes to the
    // eventfd (one non-blocking write); later ones only find the flag set.
    void wake_up() noexcept;

    // Whether a wake-up is pending that no pass has consumed yet. Any thread; one atomic load.
    [[nodiscard]] bool woken() const noexcept;

    // Main thread: consumes the wake-up and performs every signalled, valid source in order.
    // A source signalled again while it runs is performed at the next pass. Returns how many
    // sources were performed.
    std::size_t perform_signalled();

private:
    int wake_fd_ = -1;
    std::atomic<bool> woken_{false};
    std::mutex sources_mutex_;
    std::vector<std::shared_ptr<RunLoopSource>> sources_;
};

} // namespace vorn::event_loop

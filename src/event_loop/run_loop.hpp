#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Identifies a timer or an fd watch of a run loop; never reused. 0 is no watch.
using WatchId = std::uint64_t;

// Connects a run loop's fd watches to a host's own loop (CLAP posix-fd-support, VST3 IRunLoop):
// told of each watched fd (at add_driver, then at the next pass after the fd gets its first
// watch), the host then calls RunLoop::fd_ready on the main thread whenever that fd is readable.
// A driver is never told of an fd while a watch is being added, so whoever adds one (an editor
// opening under its wrapper's lock) makes no call into a host. Main thread only.
class RunLoopDriver
{
public:
    virtual ~RunLoopDriver() = default;
    // True when the host watches `fd` now; false when it refused (the run loop then reads the fd
    // on its timer ticks). The host may call back into the plug-in from inside, and remove the
    // fd's watches or this driver meanwhile: a driver removed before it answers answers false
    // and undoes what its host took.
    [[nodiscard]] virtual bool fd_added(int fd) = 0;
    // An fd this driver accepted lost its last watch (also when that happened while its host was
    // still taking the fd). Not called once the driver is removed.
    virtual void fd_removed(int fd) = 0;
};

// The library's main run loop: a set of sources performed on the main thread. A signal wakes it
// through an eventfd; whoever drives the loop (the host's own run loop, or a test) watches
// `wake_fd` and calls `perform_signalled` on the main thread when it becomes readable.
//
// It also holds the main thread's timers and file-descriptor watches (an editor's frame timer and
// its X connection). The host's timer calls `fire_due_timers`; a connected driver has the host
// watch the fds and call `fd_ready`; every fd that no driver's host watches (none is connected,
// or each refused it) is polled by `fire_due_timers`, so the frame tick reads it.
class RunLoop
{
public:
    // The run loop of this library (one per loaded library: symbols are hidden). At the
    // library's end it outlives every background worker task still under way.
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

    // Main thread. `on_tick` runs from `fire_due_timers` about every `period`, the first time one
    // period after this call.
    [[nodiscard]] WatchId add_timer(std::chrono::milliseconds period,
                                    std::function<void()> on_tick);
    // Main thread. `on_readable` runs whenever `fd` is found readable (or hung up, so that its
    // owner sees the error). Several watches may share one fd; a negative fd is a fatal misuse.
    // Calls nothing but allocation: drivers hear of a new fd at the next pass.
    [[nodiscard]] WatchId add_fd_watch(int fd, std::function<void()> on_readable);
    // Main thread; also from inside any callback, the removed watch's own included. The watch
    // never runs again; an unknown id is ignored. When it was the fd's last watch, every driver
    // that accepted the fd is told (fd_removed) before this returns.
    void remove_watch(WatchId id);

    // Main thread: runs the timers that are due at `now`. A timer is due once three quarters of
    // its period have passed since it last ran, since hosts' timers jitter around the period
    // asked for. First tells the drivers of new fds, then runs the watches of every fd that no
    // driver's host watches and that is readable now (a poll without waiting), so an fd a host
    // would not watch is still read.
    void fire_due_timers(std::chrono::steady_clock::time_point now);
    // Main thread: runs the watches of `fd`, in the order they were added, then tells the
    // drivers of new fds.
    void fd_ready(int fd);
    // Every fd that has a watch, each once, in the order of their first watch.
    [[nodiscard]] std::vector<int> watched_fds() const;

    // Main thread, holding no lock: the new driver (and any other told of fewer) is told of every
    // fd watched now. The driver must stay alive until it is removed.
    void add_driver(RunLoopDriver& driver);
    // Main thread; also from inside the driver's own fd_added. Tells the driver nothing more.
    void remove_driver(RunLoopDriver& driver);
    // Main thread, holding no lock: tells every driver of each watched fd it was not told of yet.
    void announce_fds();
    // Whether a connected driver's host watches `fd`.
    [[nodiscard]] bool fd_driven(int fd) const;

    // Main thread, for tests and tools that drive the loop themselves: waits until the wake fd or
    // a watched fd is readable or the next timer is due, at most `max_wait`, then runs the ready
    // fds' watches, the due timers and `perform_signalled`.
    void run_once(std::chrono::milliseconds max_wait);

private:
    struct Watch
    {
        WatchId id = 0;
        // -1 for a timer.
        int fd = -1;
        std::chrono::steady_clock::duration period{};
        std::chrono::steady_clock::time_point last_run{};
        std::function<void()> callback;
        bool removed = false;
    };

    // A connected driver: the fds it was told of and those of them its host took.
    struct DriverLink
    {
        RunLoopDriver* driver = nullptr;
        std::vector<int> told;
        std::vector<int> accepted;
        bool removed = false;
    };

    [[nodiscard]] bool fd_watched(int fd) const;
    // Polls the watched fds (all, or only those no driver's host watches) and the wake fd when
    // `with_wake_fd`, for up to `timeout_ms`, and runs the watches of the ready ones.
    void poll_and_run_fds(int timeout_ms, bool with_wake_fd, bool undriven_only);
    void run_timers(std::chrono::steady_clock::time_point now);
    [[nodiscard]] std::chrono::steady_clock::time_point next_timer_due() const;

    int wake_fd_ = -1;
    std::atomic<bool> woken_{false};
    std::mutex sources_mutex_;
    std::vector<std::shared_ptr<RunLoopSource>> sources_;

    // Main thread only. Shared so that a pass keeps a watch's callback alive while it runs, even
    // when the callback removes its own watch.
    std::vector<std::shared_ptr<Watch>> watches_;
    // Shared so that a driver told of an fd can be removed while it answers.
    std::vector<std::shared_ptr<DriverLink>> drivers_;
    WatchId next_watch_id_ = 1;
};

} // namespace vorn::event_loop

/*
 * Exercises RunLoop end to end: signalled sources run by ascending order on a pass, wake-ups
 * collapse into one readable state of the loop's eventfd, timers become due at three quarters of
 * their period, fd watches run per fd in the order added, drivers are told of fds at connection or
 * at the pass after a first watch and again when the last watch goes, and run_once waits for
 * whichever of these becomes ready. Every test builds its own loop, and callbacks record their
 * runs in a local trace string or counter that the expectations compare.
 */
#include "event_loop/run_loop.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::event_loop::RunLoop;
using vorn::event_loop::RunLoopSource;

// Sources run by ascending order value, not by the order they were added, and a source signalled
// twice before a pass still runs once.
TEST(RunLoop, PerformsSignalledSourcesByOrderOnce)
{
    RunLoop loop;
    std::string trace;
    auto late = std::make_shared<RunLoopSource>(2, [&] { trace += "late "; });
    auto early = std::make_shared<RunLoopSource>(1, [&] { trace += "early "; });
    auto idle = std::make_shared<RunLoopSource>(0, [&] { trace += "idle "; });
    loop.add_source(late);
    loop.add_source(early);
    loop.add_source(idle);

    late->signal();
    early->signal();
    early->signal();
    loop.wake_up();
    // perform_signalled returns how many sources it ran: early and late, 2; idle was never
    // signalled, so it does not run.
    EXPECT_EQ(loop.perform_signalled(), 2U);
    EXPECT_EQ(trace, "early late ");
    // The pass consumes the signals, so an immediate second pass runs nothing.
    EXPECT_EQ(loop.perform_signalled(), 0U);
}

// Both invalidating a source and removing it from the loop drop a signal that is already pending.
TEST(RunLoop, InvalidatedAndRemovedSourcesAreSkipped)
{
    RunLoop loop;
    int runs = 0;
    auto invalidated = std::make_shared<RunLoopSource>(1, [&] { ++runs; });
    auto removed = std::make_shared<RunLoopSource>(1, [&] { ++runs; });
    loop.add_source(invalidated);
    loop.add_source(removed);
    invalidated->signal();
    removed->signal();
    invalidated->invalidate();
    loop.remove_source(*removed);
    EXPECT_EQ(loop.perform_signalled(), 0U);
    EXPECT_EQ(runs, 0);
    // Invalidation is kept on the source itself, not only in the loop.
    EXPECT_FALSE(invalidated->is_valid());
}

TEST(RunLoop, ASourceMayRemoveItselfWhilePerformed)
{
    RunLoop loop;
    int runs = 0;
    std::shared_ptr<RunLoopSource> source;
    // The callback reaches the source through the captured shared_ptr, which the test keeps alive
    // after removal.
    source = std::make_shared<RunLoopSource>(1,
                                             [&]
                                             {
                                                 ++runs;
                                                 loop.remove_source(*source);
                                             });
    loop.add_source(source);
    source->signal();
    // The pass still counts the source that removed itself while it ran.
    EXPECT_EQ(loop.perform_signalled(), 1U);
    source->signal();
    // Once removed, signalling the source has no effect on later passes.
    EXPECT_EQ(loop.perform_signalled(), 0U);
    EXPECT_EQ(runs, 1);
}

} // namespace

namespace
{

// Two wake-ups leave a single pending wake-up, and a pass clears it even when no source was
// signalled.
TEST(RunLoop, AWakeUpIsPendingUntilAPass)
{
    RunLoop loop;
    EXPECT_FALSE(loop.woken());
    loop.wake_up();
    loop.wake_up();
    EXPECT_TRUE(loop.woken());
    EXPECT_EQ(loop.perform_signalled(), 0U);
    EXPECT_FALSE(loop.woken());
}

bool fd_readable(int fd)
{
    // A zero timeout makes poll return at once, so this only reports the current state and never
    // blocks.
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Wake-ups after the first one of a pass write nothing; the eventfd must still become readable
// again for every wake-up that follows a pass, so no signal is left without a pass to run it.
TEST(RunLoop, TheEventfdIsReadableExactlyWhileAWakeUpIsPending)
{
    RunLoop loop;
    int runs = 0;
    auto source = std::make_shared<RunLoopSource>(1, [&] { ++runs; });
    loop.add_source(source);
    // A fresh loop has no pending wake-up, so its eventfd is not readable.
    EXPECT_FALSE(fd_readable(loop.wake_fd()));
    for (int pass = 1; pass <= 3; ++pass)
    {
        source->signal();
        loop.wake_up();
        source->signal();
        loop.wake_up();
        EXPECT_TRUE(fd_readable(loop.wake_fd()));
        // Two signals and two wake-ups before the pass still run the source only once.
        EXPECT_EQ(loop.perform_signalled(), 1U);
        // The pass must drain the eventfd, or the next iteration could not show it becoming
        // readable again.
        EXPECT_FALSE(fd_readable(loop.wake_fd()));
        EXPECT_FALSE(loop.woken());
        EXPECT_EQ(runs, pass);
    }
}

} // namespace

namespace
{

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using vorn::event_loop::RunLoopDriver;
using vorn::event_loop::WatchId;

// An fd for watches, made readable on request; closed at the end of the test.
class TestFd
{
public:
    // An eventfd counter starting at zero: a write adds to it and makes the fd readable, a read
    // resets it; non-blocking so draining an empty counter returns at once.
    TestFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~TestFd() { ::close(fd_); }
    TestFd(const TestFd&) = delete;
    TestFd& operator=(const TestFd&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    void make_readable() const
    {
        const std::uint64_t one = 1;
        // ASSERT_EQ is usable here because the function returns void; a short write fails the
        // test.
        ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    void drain() const
    {
        std::uint64_t count = 0;
        // The read result is ignored: draining an already-empty counter just fails with no data.
        [[maybe_unused]] const auto read = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

// A time far enough ahead that every timer added before is due; the tests count from it, so no
// result depends on how long the test itself takes.
steady_clock::time_point an_hour_ahead()
{
    return steady_clock::now() + std::chrono::hours(1);
}

// The first pass at start always runs the timer, since start lies an hour after it was added; the
// second pass runs it again only when at least three quarters of the period have passed since.
// Examples: 100 ms gives a 75 ms threshold, so 74.999 ms does not run and 75 ms does; 15 ms gives
// 11.25 ms, so 11 ms does not. A clock read earlier than the last run never runs it.
TEST(RunLoopTimers, ATimerIsDueOnceThreeQuartersOfItsPeriodHavePassed)
{
    struct Case
    {
        const char* name;
        milliseconds period;
        steady_clock::duration since_last_run;
        bool runs;
    };
    using std::chrono::microseconds;
    const Case cases[] = {
        {"no time at all", milliseconds(100), milliseconds(0), false},
        {"just short of three quarters", milliseconds(100), microseconds(74'999), false},
        {"exactly three quarters", milliseconds(100), milliseconds(75), true},
        {"a whole period", milliseconds(100), milliseconds(100), true},
        {"a host running late", milliseconds(100), milliseconds(900), true},
        {"frame timer, 11 ms", milliseconds(15), milliseconds(11), false},
        {"frame timer, 11.25 ms", milliseconds(15), microseconds(11'250), true},
        {"a clock read before the last run", milliseconds(15), -milliseconds(5), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        int runs = 0;
        [[maybe_unused]] const WatchId id = loop.add_timer(c.period, [&] { ++runs; });
        const auto start = an_hour_ahead();
        loop.fire_due_timers(start);
        // Everything after depends on this first run, so the case stops if it did not happen.
        ASSERT_EQ(runs, 1);
        loop.fire_due_timers(start + c.since_last_run);
        EXPECT_EQ(runs, c.runs ? 2 : 1);
    }
}

// The clock is read before add_timer, so at most about 100 ms pass since adding, well short of 750
// ms, three quarters of 1000 ms.
TEST(RunLoopTimers, NoTimerRunsBeforeMostOfItsFirstPeriod)
{
    RunLoop loop;
    int runs = 0;
    const auto before = steady_clock::now();
    [[maybe_unused]] const WatchId id = loop.add_timer(milliseconds(1000), [&] { ++runs; });
    loop.fire_due_timers(before);
    loop.fire_due_timers(before + milliseconds(100));
    EXPECT_EQ(runs, 0);
}

// Trace: at start both are due and run in the order added; at +15 ms only fast passes its 11.25 ms
// threshold, slow needs 75 ms; at +30 ms fast again; at +500 ms each runs once, however many
// periods were missed.
TEST(RunLoopTimers, DueTimersRunInTheOrderAddedAndALateCallRunsEachOnce)
{
    RunLoop loop;
    std::string trace;
    [[maybe_unused]] const WatchId slow =
        loop.add_timer(milliseconds(100), [&] { trace += "slow "; });
    [[maybe_unused]] const WatchId fast =
        loop.add_timer(milliseconds(15), [&] { trace += "fast "; });
    const auto start = an_hour_ahead();
    loop.fire_due_timers(start);
    loop.fire_due_timers(start + milliseconds(15));
    loop.fire_due_timers(start + milliseconds(30));
    loop.fire_due_timers(start + milliseconds(500));
    EXPECT_EQ(trace, "slow fast fast fast slow fast ");
}

// What one callback does to the loop while a pass runs it, and what the passes run.
TEST(RunLoopWatches, CallbacksMayAddAndRemoveWatchesDuringAPass)
{
    struct Case
    {
        const char* name;
        // Adds the watches; `trace` records the runs.
        std::function<void(RunLoop&, const TestFd&, std::string& trace)> set_up;
        const char* trace_after_two_passes;
    };
    // Each row's two passes run at start and start + 10 ms; with a 10 ms period the threshold is
    // 7.5 ms, so every timer is due in both.
    const Case cases[] = {
        {"a timer removes itself",
         [](RunLoop& loop, const TestFd&, std::string& trace)
         {
             // The id lives in a shared_ptr so the callback, created before add_timer returns, can
             // still read the id assigned to it afterwards.
             auto id = std::make_shared<WatchId>();
             *id = loop.add_timer(milliseconds(10),
                                  [&loop, &trace, id]
                                  {
                                      trace += "a ";
                                      loop.remove_watch(*id);
                                      // Removing itself does not cut the running callback short,
                                      // but the timer does not run in the second pass.
                                      trace += "still-alive ";
                                  });
         },
         "a still-alive "},
        {"a timer removes the timer after it",
         [](RunLoop& loop, const TestFd&, std::string& trace)
         {
             // The second timer's id is shared the same way; the first timer runs first in each
             // pass and removes the second before it runs, so b never appears.
             auto second = std::make_shared<WatchId>();
             auto remove_second = [&loop, &trace, second]
             {
                 trace += "a ";
                 loop.remove_watch(*second);
             };
             static_cast<void>(loop.add_timer(milliseconds(10), remove_second));
             *second = loop.add_timer(milliseconds(10), [&trace] { trace += "b "; });
         },
         "a a "},
        {"a timer adds a timer, which runs from the next pass on",
         [](RunLoop& loop, const TestFd&, std::string& trace)
         {
             // The flag ensures only one timer is added; a timer added during a pass is not run in
             // that pass, and with period 0 it is due in the next, after the timer that added it.
             auto added = std::make_shared<bool>(false);
             auto add_once = [&loop, &trace, added]
             {
                 trace += "a ";
                 if (!*added)
                 {
                     *added = true;
                     static_cast<void>(
                         loop.add_timer(milliseconds(0), [&trace] { trace += "new "; }));
                 }
             };
             static_cast<void>(loop.add_timer(milliseconds(10), add_once));
         },
         "a a new "},
        {"an fd watch removes itself and the other watch of its fd",
         [](RunLoop& loop, const TestFd& fd, std::string& trace)
         {
             // The fd is readable in both passes, yet only the first watch runs once: it removes
             // both watches before the other one runs, and none remain for the second pass.
             auto ids = std::make_shared<std::pair<WatchId, WatchId>>();
             ids->first = loop.add_fd_watch(fd.fd(),
                                            [&loop, &trace, ids]
                                            {
                                                trace += "fd ";
                                                loop.remove_watch(ids->first);
                                                loop.remove_watch(ids->second);
                                            });
             ids->second = loop.add_fd_watch(fd.fd(), [&trace] { trace += "other "; });
         },
         "fd "},
        {"an fd watch removes a timer",
         [](RunLoop& loop, const TestFd& fd, std::string& trace)
         {
             // Fd watches run before timers in a pass, so the timer is removed before its first
             // run; the fd stays readable and its watch runs in both passes.
             const WatchId timer = loop.add_timer(milliseconds(10), [&trace] { trace += "t "; });
             auto remove_timer = [&loop, &trace, timer]
             {
                 trace += "fd ";
                 loop.remove_watch(timer);
             };
             static_cast<void>(loop.add_fd_watch(fd.fd(), remove_timer));
         },
         "fd fd "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        const TestFd fd;
        // The fd is never drained, so every pass sees it readable.
        fd.make_readable();
        std::string trace;
        c.set_up(loop, fd, trace);
        // No driver: each pass also runs the readable fd's watches before the timers.
        const auto start = an_hour_ahead();
        loop.fire_due_timers(start);
        loop.fire_due_timers(start + milliseconds(10));
        EXPECT_EQ(trace, c.trace_after_two_passes);
    }
}

// fd_ready runs only the watches of that fd, in the order added; an fd with no watches, such as
// -1, runs nothing, and timers are not run by it.
TEST(RunLoopWatches, FdReadyRunsTheWatchesOfThatFdInOrder)
{
    RunLoop loop;
    const TestFd a;
    const TestFd b;
    std::string trace;
    [[maybe_unused]] const WatchId a1 = loop.add_fd_watch(a.fd(), [&] { trace += "a1 "; });
    const WatchId b1 = loop.add_fd_watch(b.fd(), [&] { trace += "b1 "; });
    [[maybe_unused]] const WatchId a2 = loop.add_fd_watch(a.fd(), [&] { trace += "a2 "; });
    [[maybe_unused]] const WatchId timer = loop.add_timer(milliseconds(1), [&] { trace += "t "; });
    // watched_fds lists each watched fd once, in the order of its first watch.
    EXPECT_EQ(loop.watched_fds(), (std::vector<int>{a.fd(), b.fd()}));

    loop.fd_ready(a.fd());
    loop.fd_ready(b.fd());
    loop.fd_ready(-1);
    EXPECT_EQ(trace, "a1 a2 b1 ");

    loop.remove_watch(b1);
    // Removing an id twice, or an id never handed out, is a no-op.
    loop.remove_watch(b1);
    loop.remove_watch(12345);
    EXPECT_EQ(loop.watched_fds(), (std::vector<int>{a.fd()}));
    trace.clear();
    loop.fd_ready(b.fd());
    EXPECT_EQ(trace, "");

    // A negative fd is rejected as a fatal error rather than stored.
    EXPECT_THROW(static_cast<void>(loop.add_fd_watch(-1, [] {})), vorn::FatalError);
}

// Records what a driver is told; answers `accepts`, after running `inside` as a host that calls
// back into the plug-in while it takes the fd.
class RecordingDriver final : public RunLoopDriver
{
public:
    bool fd_added(int fd) override
    {
        trace += "+" + std::to_string(fd) + " ";
        // The host's callback is called through a copy, so it stays alive even if `inside` is
        // reassigned while it runs.
        if (const std::function<void(int)> during = inside)
        {
            during(fd);
        }
        // Whether the host takes the fd; a refused fd is not driven.
        return accepts;
    }
    void fd_removed(int fd) override { trace += "-" + std::to_string(fd) + " "; }
    std::string trace;
    bool accepts = true;
    std::function<void(int)> inside;
};

std::string added(const TestFd& fd)
{
    return "+" + std::to_string(fd.fd()) + " ";
}

std::string removed(const TestFd& fd)
{
    return "-" + std::to_string(fd.fd()) + " ";
}

// A driver hears of an fd when it connects or at the next pass after the fd's first watch came,
// never while a watch is added (an editor adds its watches under its wrapper's editor lock, and a
// host told of an fd may call back into the wrapper), and of its going when its last watch goes.
TEST(RunLoopDrivers, ADriverHearsOfEachFdAtThePassAfterItsFirstWatchAndWhenItsLastGoes)
{
    // The driver hears of a when it connects, but of b only at the next pass; removing one of two
    // watches of a, or a timer, tells nothing; removing a's last watch tells its removal.
    RunLoop loop;
    const TestFd a;
    const TestFd b;

    const WatchId a1 = loop.add_fd_watch(a.fd(), [] {});
    RecordingDriver driver;
    loop.add_driver(driver);
    EXPECT_EQ(driver.trace, added(a));

    driver.trace.clear();
    const WatchId a2 = loop.add_fd_watch(a.fd(), [] {});
    const WatchId b1 = loop.add_fd_watch(b.fd(), [] {});
    const WatchId timer = loop.add_timer(milliseconds(15), [] {});
    // Adding watches, even of a new fd, tells the driver nothing until a pass.
    EXPECT_EQ(driver.trace, "");
    loop.fire_due_timers(steady_clock::now());
    EXPECT_EQ(driver.trace, added(b));
    EXPECT_TRUE(loop.fd_driven(b.fd()));
    loop.fd_ready(b.fd());
    loop.remove_watch(a1);
    loop.remove_watch(timer);
    EXPECT_EQ(driver.trace, added(b));
    loop.remove_watch(a2);
    EXPECT_EQ(driver.trace, added(b) + removed(a));

    // After the driver is removed, no watch change or announce_fds reaches it, and no fd counts as
    // driven.
    loop.remove_driver(driver);
    driver.trace.clear();
    loop.remove_watch(b1);
    [[maybe_unused]] const WatchId a3 = loop.add_fd_watch(a.fd(), [] {});
    loop.announce_fds();
    EXPECT_EQ(driver.trace, "");
    EXPECT_FALSE(loop.fd_driven(a.fd()));
}

// What a host may do while it takes an fd: each row ends with the fd driven exactly when a
// connected driver holds it, and every fd a driver accepted and no longer holds heard of.
TEST(RunLoopDrivers, AHostMayRemoveTheWatchOrTheDriverWhileItTakesAnFd)
{
    struct Case
    {
        const char* name;
        bool accepts;
        bool removes_watch;
        bool removes_driver;
        // What the driver hears, with "+" for a and "-" for a's removal.
        const char* trace;
        bool driven;
    };
    // Rows: a refused fd gets no later removal notice; a watch removed while its fd is being taken
    // and then accepted is reported removed at once; one removed and refused hears nothing more;
    // if the driver is removed while taking the fd, the fd is not driven.
    const Case cases[] = {
        {"takes it", true, false, false, "+", true},
        {"refuses it", false, false, false, "+", false},
        {"the watch removed, then taken", true, true, false, "+-", false},
        {"the watch removed, then refused", false, true, false, "+", false},
        {"the driver removed, then taken", true, false, true, "+", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        const TestFd a;
        const WatchId watch = loop.add_fd_watch(a.fd(), [] {});
        RecordingDriver driver;
        driver.accepts = c.accepts;
        driver.inside = [&](int)
        {
            if (c.removes_watch)
            {
                loop.remove_watch(watch);
            }
            if (c.removes_driver)
            {
                loop.remove_driver(driver);
            }
        };
        loop.add_driver(driver);
        std::string expected;
        // Expands the row's "+" and "-" characters into the driver's trace format for fd a.
        for (const char* step = c.trace; *step != '\0'; ++step)
        {
            expected += *step == '+' ? added(a) : removed(a);
        }
        EXPECT_EQ(driver.trace, expected);
        EXPECT_EQ(loop.fd_driven(a.fd()), c.driven);
        // Nothing more is told later.
        driver.inside = nullptr;
        // With the callback cleared, a fresh announcement tells nothing new, and removing the
        // watch tells a removal only if the fd was driven.
        loop.announce_fds();
        loop.remove_watch(watch);
        EXPECT_EQ(driver.trace, expected + (c.driven ? removed(a) : ""));
        // Also runs for the row whose driver already removed itself, so removing an absent driver
        // must be tolerated.
        loop.remove_driver(driver);
    }
}

// The timer pass reads every fd no driver's host watches: with no driver, or one that refused it.
TEST(RunLoopDrivers, TheTimerPassPollsTheFdsNoDriversHostWatches)
{
    struct Case
    {
        const char* name;
        bool readable;
        bool hung_up;
        bool driver_connected;
        bool driver_accepts;
        bool watch_runs;
    };
    // A readable or hung-up fd runs its watch when polled; an fd taken by a connected driver is
    // left to the host and its watch does not run in the pass.
    const Case cases[] = {
        {"readable, no driver", true, false, false, false, true},
        {"hung up, no driver", false, true, false, false, true},
        {"idle, no driver", false, false, false, false, false},
        {"readable, with a driver", true, false, true, true, false},
        {"readable, with a driver that refused it", true, false, true, false, true},
        {"idle, with a driver that refused it", false, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        int pipe_fds[2] = {-1, -1};
        // A non-blocking pipe; writing a byte makes the read end readable.
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
        if (c.readable)
        {
            ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
        }
        if (c.hung_up)
        {
            ::close(pipe_fds[1]);
            // Marked closed so the cleanup below does not close it again.
            pipe_fds[1] = -1;
        }
        int runs = 0;
        [[maybe_unused]] const WatchId watch = loop.add_fd_watch(pipe_fds[0], [&] { ++runs; });
        RecordingDriver driver;
        driver.accepts = c.driver_accepts;
        if (c.driver_connected)
        {
            loop.add_driver(driver);
        }
        loop.fire_due_timers(steady_clock::now());
        EXPECT_EQ(runs, c.watch_runs ? 1 : 0);
        // Runs even when the driver was never added, so removing an unknown driver must be
        // tolerated.
        loop.remove_driver(driver);
        ::close(pipe_fds[0]);
        if (pipe_fds[1] >= 0)
        {
            ::close(pipe_fds[1]);
        }
    }
}

TEST(RunLoopRunOnce, RunsWhatBecameReady)
{
    struct Case
    {
        const char* name;
        bool fd_readable;
        bool source_signalled;
        // A timer of this period is added; 0 for none.
        milliseconds timer_period;
        milliseconds max_wait;
        const char* trace;
    };
    // The waits only bound the test: every case but the idle one has something ready before.
    const Case cases[] = {
        {"a readable fd", true, false, milliseconds(0), milliseconds(10'000), "fd "},
        {"a signalled source", false, true, milliseconds(0), milliseconds(10'000), "source "},
        {"a timer coming due", false, false, milliseconds(2), milliseconds(10'000), "timer "},
        {"all of them", true, true, milliseconds(0), milliseconds(10'000), "fd source "},
        {"nothing within the wait", false, false, milliseconds(0), milliseconds(0), ""},
        {"a timer not yet due", false, false, milliseconds(60'000), milliseconds(0), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLoop loop;
        const TestFd fd;
        std::string trace;
        [[maybe_unused]] const WatchId watch = loop.add_fd_watch(fd.fd(),
                                                                 [&]
                                                                 {
                                                                     trace += "fd ";
                                                                     // Draining makes the fd unreadable again after its
                                                                     // watch runs.
                                                                     fd.drain();
                                                                 });
        auto source = std::make_shared<RunLoopSource>(1, [&] { trace += "source "; });
        loop.add_source(source);
        // A period of 0 means the row adds no timer.
        if (c.timer_period > milliseconds(0))
        {
            [[maybe_unused]] const WatchId timer =
                loop.add_timer(c.timer_period, [&] { trace += "timer "; });
        }
        if (c.fd_readable)
        {
            fd.make_readable();
        }
        if (c.source_signalled)
        {
            source->signal();
            loop.wake_up();
        }
        loop.run_once(c.max_wait);
        EXPECT_EQ(trace, c.trace);
        // run_once always ends with no wake-up pending, whether or not a source was signalled.
        EXPECT_FALSE(loop.woken());
    }
}

} // namespace

#include "event_loop/run_loop.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>

namespace
{

using vorn::event_loop::RunLoop;
using vorn::event_loop::RunLoopSource;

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
    EXPECT_EQ(loop.perform_signalled(), 2U);
    EXPECT_EQ(trace, "early late ");
    EXPECT_EQ(loop.perform_signalled(), 0U);
}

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
    EXPECT_FALSE(invalidated->is_valid());
}

TEST(RunLoop, ASourceMayRemoveItselfWhilePerformed)
{
    RunLoop loop;
    int runs = 0;
    std::shared_ptr<RunLoopSource> source;
    source = std::make_shared<RunLoopSource>(1,
                                             [&]
                                             {
                                                 ++runs;
                                                 loop.remove_source(*source);
                                             });
    loop.add_source(source);
    source->signal();
    EXPECT_EQ(loop.perform_signalled(), 1U);
    source->signal();
    EXPECT_EQ(loop.perform_signalled(), 0U);
    EXPECT_EQ(runs, 1);
}

} // namespace

namespace
{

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
    EXPECT_FALSE(fd_readable(loop.wake_fd()));
    for (int pass = 1; pass <= 3; ++pass)
    {
        source->signal();
        loop.wake_up();
        source->signal();
        loop.wake_up();
        EXPECT_TRUE(fd_readable(loop.wake_fd()));
        EXPECT_EQ(loop.perform_signalled(), 1U);
        EXPECT_FALSE(fd_readable(loop.wake_fd()));
        EXPECT_FALSE(loop.woken());
        EXPECT_EQ(runs, pass);
    }
}

} // namespace

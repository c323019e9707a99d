#include "wrapper/clap/host_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using vorn::wrapper::clap::HostGate;

// A post on another thread that is past the gate once constructed and stays past it for a while:
// `done` is set before its pass ends, so a close that waits for it sees `done` set.
struct SlowPost
{
    explicit SlowPost(HostGate& gate)
        : thread(
              [this, &gate]
              {
                  const HostGate::Pass pass = gate.enter();
                  entered = true;
                  // Long enough that a close that did not wait would return first.
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  done = true;
              })
    {
        while (!entered)
        {
            std::this_thread::yield();
        }
    }
    ~SlowPost()
    {
        if (thread.joinable())
        {
            thread.join();
        }
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(HostGate, PassesBeforeCloseAreOpenAndLaterOnesClosed)
{
    HostGate gate;
    EXPECT_FALSE(gate.closed());
    {
        const HostGate::Pass pass = gate.enter();
        EXPECT_TRUE(pass);
    }
    gate.close();
    EXPECT_TRUE(gate.closed());
    const HostGate::Pass late = gate.enter();
    EXPECT_FALSE(late);
}

TEST(HostGate, CloseWaitsForThePassesUnderWay)
{
    // A post that passed the gate before destroy finishes its call into the host before close
    // returns.
    HostGate gate;
    SlowPost post(gate);
    gate.close();
    EXPECT_TRUE(post.done);
}

TEST(HostGate, CloseFromInsideAPassOfTheClosingThreadWaitsOnlyForTheOtherThreads)
{
    // The host destroys the instance from inside the thread check a main-thread post asks while
    // another thread's post is asking too: close returns once that one is past the gate, without
    // waiting for the post it was called from, which then finds the gate closed.
    HostGate gate;
    SlowPost post(gate);
    {
        const HostGate::Pass own = gate.enter();
        ASSERT_TRUE(own);
        {
            const HostGate::Pass nested = gate.enter();
            gate.close();
        }
        EXPECT_TRUE(post.done);
        EXPECT_TRUE(gate.closed());
    }
    EXPECT_FALSE(gate.enter());
}

} // namespace

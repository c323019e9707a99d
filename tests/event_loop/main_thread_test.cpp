#include "event_loop/main_thread.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using vorn::event_loop::running_on_main_thread;

bool asked_on_another_thread()
{
    bool answer = true;
    std::thread([&] { answer = running_on_main_thread(); }).join();
    return answer;
}

// Each test runs in a process of its own, so the first question comes from another thread here:
// both the answer before the initial thread has been seen and the one after are checked.
TEST(MainThread, OnlyTheInitialThreadIsMainBeforeAndAfterItHasBeenSeen)
{
    EXPECT_FALSE(asked_on_another_thread());
    EXPECT_TRUE(running_on_main_thread());
    EXPECT_TRUE(running_on_main_thread());
    EXPECT_FALSE(asked_on_another_thread());
}

// A thread remembered as not being the initial one stays so, the next thread is asked afresh, and
// the initial thread is still recognised afterwards.
TEST(MainThread, ThreadsAskingRepeatedlyBeforeTheInitialThreadKeepTheirAnswers)
{
    bool first = true;
    bool again = true;
    std::thread(
        [&]
        {
            first = running_on_main_thread();
            again = running_on_main_thread();
        })
        .join();
    EXPECT_FALSE(first);
    EXPECT_FALSE(again);
    EXPECT_FALSE(asked_on_another_thread());
    EXPECT_TRUE(running_on_main_thread());
    EXPECT_FALSE(asked_on_another_thread());
}

} // namespace

/*
 * Thread tests of two channels. For the bounded channel, blocked producers must lose and reorder
 * nothing, and a blocked sender must wake when the receiver is dropped. For the rendezvous
 * channel, send_for must hand a value to a try_recv caller within its time-out or return it, once
 * to each concurrent sender.
 */
#include "util/bounded_channel.hpp"
#include "util/rendezvous_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

TEST(BoundedChannelThreads, ManyProducersBlockWhileFullAndLoseNothing)
{
    constexpr int producers = 4;
    constexpr int per_producer = 2000;
    // Capacity 8 against 8000 messages, so producers often block while the channel is full.
    auto [sender, receiver] = vorn::util::make_bounded_channel<int>(8);
    std::vector<std::jthread> threads;
    for (int p = 0; p < producers; ++p)
    {
        threads.emplace_back(
            [p, sender = sender]() mutable
            {
                for (int i = 0; i < per_producer; ++i)
                {
                    ASSERT_TRUE(sender.send(p * per_producer + i));
                }
            });
    }
    {
        // Drops the original sender, so that only the producers' copies keep the channel open and
        // recv can end the loop after they finish.
        const auto last = std::move(sender);
    }
    std::vector<int> next_of(producers, 0);
    int received = 0;
    while (const auto value = receiver.recv())
    {
        // Each producer's messages arrive in the order it sent them.
        const int p = *value / per_producer;
        EXPECT_EQ(*value % per_producer, next_of[p]);
        next_of[p] = *value % per_producer + 1;
        ++received;
    }
    EXPECT_EQ(received, producers * per_producer);
}

TEST(BoundedChannelThreads, ABlockedSenderWakesWhenTheReceiverGoes)
{
    auto channel = vorn::util::make_bounded_channel<int>(1);
    ASSERT_TRUE(channel.sender.send(1));
    std::atomic<int> result{-1};
    // The channel already holds 1 at capacity 1, so this send blocks.
    std::jthread blocked([&] { result = channel.sender.send(2) ? 1 : 0; });
    // Gives the thread time to block in send before the receiver is dropped.
    std::this_thread::sleep_for(20ms);
    {
        const auto gone = std::move(channel.receiver);
    }
    blocked.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(RendezvousChannelThreads, AnOfferIsTakenByAPollingReceiver)
{
    vorn::util::RendezvousChannel<std::vector<int>> channel;
    std::atomic<bool> done{false};
    std::vector<int> received;
    std::jthread receiver(
        [&]
        {
            while (!done)
            {
                if (auto value = channel.try_recv())
                {
                    received = std::move(*value);
                    done = true;
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    std::optional<std::vector<int>> back;
    // The receiver polls only every millisecond, so an offer may time out untaken and is then sent
    // again.
    do
    {
        back = channel.send_for({1, 2, 3}, 1s);
    } while (back.has_value() && !done);
    receiver.join();
    EXPECT_FALSE(back.has_value());
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
}

TEST(RendezvousChannelThreads, AnUntakenOfferComesBackAfterTheTimeOut)
{
    vorn::util::RendezvousChannel<int> channel;
    EXPECT_EQ(channel.try_recv(), std::nullopt);
    // Nothing polls, so after 5 ms the offer is withdrawn and send_for returns the value.
    EXPECT_EQ(channel.send_for(7, 5ms), 7);
    // The withdrawn offer is no longer there to take.
    EXPECT_EQ(channel.try_recv(), std::nullopt);
}

TEST(RendezvousChannelThreads, ConcurrentSendersEachGetTheirOwnAnswer)
{
    vorn::util::RendezvousChannel<int> channel;
    constexpr int senders = 4;
    std::atomic<int> delivered{0};
    std::atomic<int> taken{0};
    std::vector<std::jthread> threads;
    for (int s = 0; s < senders; ++s)
    {
        threads.emplace_back(
            [&, s]
            {
                // Starting with a value enters the loop; each sender retries with 2 ms offers
                // until one is taken.
                std::optional<int> back = s;
                while (back.has_value())
                {
                    back = channel.send_for(s, 2ms);
                }
                ++delivered;
            });
    }
    // Busy-polls until four offers have been taken; each sender stops offering once its own value
    // is taken.
    while (taken < senders)
    {
        if (channel.try_recv().has_value())
        {
            ++taken;
        }
    }
    // Clearing joins the senders, so delivered is final when it is checked.
    threads.clear();
    EXPECT_EQ(delivered.load(), senders);
    EXPECT_EQ(channel.try_recv(), std::nullopt);
}

} // namespace

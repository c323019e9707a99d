/*
 * Checks the bounded channel created by make_bounded_channel. Messages come out in the order they
 * were sent. When the channel is full, try_send reports Full and send_for times out; freeing a
 * slot lets a send succeed again. When every sender copy is gone, the receiver still drains the
 * queued messages and then gets nullopt. When the receiver is gone, queued messages are released,
 * send returns false, and try_send and send_for report Disconnected.
 */
#include "util/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

using vorn::util::make_bounded_channel;
using vorn::util::SendStatus;

TEST(BoundedChannel, DeliversInOrderUpToItsCapacity)
{
    auto [sender, receiver] = make_bounded_channel<int>(3);
    EXPECT_EQ(sender.try_send(1), SendStatus::Sent);
    EXPECT_EQ(sender.try_send(2), SendStatus::Sent);
    EXPECT_TRUE(sender.send(3));
    // Capacity 3 is reached after three sends, so the fourth is refused at once.
    EXPECT_EQ(sender.try_send(4), SendStatus::Full);
    EXPECT_EQ(sender.send_for(4, std::chrono::milliseconds(1)), SendStatus::TimedOut);

    EXPECT_EQ(receiver.try_recv(), 1);
    // Receiving 1 frees a slot; the fourth value then goes into the slot after the last one,
    // wrapping the ring.
    EXPECT_EQ(sender.try_send(4), SendStatus::Sent); // the ring wraps around
    EXPECT_EQ(receiver.recv(), 2);
    EXPECT_EQ(receiver.recv(), 3);
    EXPECT_EQ(receiver.recv(), 4);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST(BoundedChannel, EndsForTheReceiverWhenEverySenderIsGone)
{
    auto channel = make_bounded_channel<std::string>(4);
    {
        auto copy = channel.sender;
        EXPECT_TRUE(copy.send("from the copy"));
        // The original sender is moved into a local that dies at the end of this block together
        // with the copy, leaving no sender at all.
        const auto gone = std::move(channel.sender);
    }
    // Queued messages are still delivered before the end.
    EXPECT_EQ(channel.receiver.recv(), "from the copy");
    EXPECT_EQ(channel.receiver.recv(), std::nullopt);
}

TEST(BoundedChannel, SendsFailAndQueuedMessagesAreDroppedWhenTheReceiverIsGone)
{
    auto channel = make_bounded_channel<std::shared_ptr<int>>(2);
    auto payload = std::make_shared<int>(5);
    EXPECT_TRUE(channel.sender.send(payload));
    {
        const auto gone = std::move(channel.receiver);
    }
    // The queued copy of the pointer was released when the receiver went away, leaving payload as
    // the only owner.
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(channel.sender.send(payload));
    EXPECT_EQ(channel.sender.try_send(payload), SendStatus::Disconnected);
    EXPECT_EQ(channel.sender.send_for(payload, std::chrono::seconds(1)), SendStatus::Disconnected);
}

} // namespace

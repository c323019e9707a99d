/*
 * Tests a three-slot buffer that hands fixed-size int arrays from one writer to one reader.
 * `create` returns a writer and reader pair. The writer fills `input()` and calls `publish()`. The
 * reader's `update()` reports whether a newer record arrived and makes it the `output()`, and
 * `read()` yields the newest record. The cases check the zero-filled start, that only the last of
 * several publications is seen, and that the writer never gets the reader's slot.
 */
#include "util/three_slot_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using Buffer = vorn::util::ThreeSlotBuffer<std::array<int, 4>>;

TEST(ThreeSlotBuffer, StartsWithZeroFilledSlots)
{
    auto [writer, reader] = Buffer::create();
    // With nothing published yet, update has nothing newer and returns false.
    EXPECT_FALSE(reader.update());
    EXPECT_EQ(reader.output(), (std::array<int, 4>{}));
    EXPECT_EQ(writer.input(), (std::array<int, 4>{}));
}

TEST(ThreeSlotBuffer, ReaderSeesTheNewestPublishedRecord)
{
    // Each row: how many records are published before the reader looks; it must see the last.
    for (const int published : {1, 2, 3, 7})
    {
        auto [writer, reader] = Buffer::create();
        for (int i = 1; i <= published; ++i)
        {
            writer.input().fill(i);
            writer.publish();
        }
        EXPECT_TRUE(reader.update()) << published;
        EXPECT_EQ(reader.output(), (std::array<int, 4>{published, published, published, published}))
            << published;
        // A second update with no publish in between returns false and keeps the same output.
        EXPECT_FALSE(reader.update()) << "no new record after " << published;
        EXPECT_EQ(reader.output()[0], published) << "reading again keeps the record";
    }
}

TEST(ThreeSlotBuffer, WriterNeverGetsTheSlotTheReaderHolds)
{
    auto [writer, reader] = Buffer::create();
    writer.input().fill(1);
    writer.publish();
    ASSERT_TRUE(reader.update());
    // The reader's slot address is kept so each later writer slot can be compared against it.
    const std::array<int, 4>* held = &reader.output();
    // Any number of publications without a read must leave the reader's record alone.
    for (int i = 2; i < 10; ++i)
    {
        EXPECT_NE(&writer.input(), held);
        writer.input().fill(i);
        writer.publish();
        EXPECT_EQ(reader.output()[0], 1);
    }
    // read picks up the last of the eight unread publications, the one filled with 9.
    EXPECT_EQ(reader.read()[0], 9);
}

TEST(ThreeSlotBuffer, AlternatingWritesAndReadsPassEveryRecord)
{
    auto [writer, reader] = Buffer::create();
    std::vector<int> seen;
    for (int i = 1; i <= 6; ++i)
    {
        writer.input().fill(i);
        writer.publish();
        // fill sets all four elements, so the last one, index 3, carries the record number too.
        seen.push_back(reader.read()[3]);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

} // namespace

/*
 * Stress-tests ThreeSlotBuffer. One thread writes and publishes 200000 numbered records while the
 * test thread reads them. Every record read must be whole: all 512 payload elements equal its
 * sequence number. Sequence numbers must never go down between reads. The final read, made after
 * the writer has finished, must show the last record. create returns the writer and reader halves
 * as a pair.
 */
#include "util/three_slot_buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace
{

// A record large enough that a torn copy would show: every element carries the sequence number.
struct Record
{
    std::uint64_t sequence = 0;
    std::array<std::uint64_t, 512> payload{};
};

TEST(ThreeSlotBufferThreads, ReaderOnlySeesWholeRecordsInOrder)
{
    constexpr std::uint64_t records = 200000;
    auto [writer, reader] = vorn::util::ThreeSlotBuffer<Record>::create();
    std::atomic<bool> done{false};

    std::thread writing(
        [&writer, &done]
        {
            for (std::uint64_t sequence = 1; sequence <= records; ++sequence)
            {
                Record& record = writer.input();
                record.sequence = sequence;
                record.payload.fill(sequence);
                writer.publish();
            }
            done.store(true, std::memory_order_release);
        });

    std::uint64_t last = 0;
    std::uint64_t torn = 0;
    std::uint64_t backwards = 0;
    const auto check = [&]
    {
        const Record& record = reader.output();
        for (const std::uint64_t value : record.payload)
        {
            // A payload element that differs from the record's sequence number means the read
            // mixed two writes.
            torn += value != record.sequence ? 1 : 0;
        }
        backwards += record.sequence < last ? 1 : 0;
        last = record.sequence;
    };
    while (!done.load(std::memory_order_acquire))
    {
        // A record is checked only when update returns true.
        if (reader.update())
        {
            check();
        }
    }
    writing.join();
    // After the writer has finished, the newest record is the last one.
    reader.update();
    check();

    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    // The final update after the join must deliver record 200000.
    EXPECT_EQ(last, records);
}

} // namespace

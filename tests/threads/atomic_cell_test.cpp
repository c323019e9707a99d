/*
 * Stress test for AtomicCell. Two writers each store 20000 records while two readers load in a
 * loop, and the readers count every word that differs from its record's first word.
 */
#include "util/atomic_cell.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Every word of a written record holds the same number, so a torn read shows as a mix.
using Record = std::array<std::uint64_t, 6>;

TEST(AtomicCellThreads, ReadersNeverSeeATornRecord)
{
    vorn::util::AtomicCell<Record> cell(Record{});
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::vector<std::jthread> readers;
    for (int r = 0; r < 2; ++r)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop)
                {
                    const Record record = cell.load();
                    for (const auto word : record)
                    {
                        if (word != record[0])
                        {
                            ++torn;
                        }
                    }
                }
            });
    }
    std::vector<std::jthread> writers;
    for (std::uint64_t w = 0; w < 2; ++w)
    {
        writers.emplace_back(
            [&, w]
            {
                for (std::uint64_t i = 0; i < 20000; ++i)
                {
                    Record record;
                    // Writer 0 writes even numbers and writer 1 odd ones (i = 3 gives 6 and 7), so
                    // the two writers' records never share a value.
                    record.fill(i * 2 + w);
                    cell.store(record);
                }
            });
    }
    // Clearing joins the writers, so the readers stop only after every store has been made.
    writers.clear();
    stop = true;
    readers.clear();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace

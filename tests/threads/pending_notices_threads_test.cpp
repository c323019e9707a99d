#include "wrapper/util/pending_notices.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

using vorn::wrapper::util::PendingNotices;

// Threads that change parameters (and raise a host bit) as fast as they can, each asking for a
// main-thread pass only when its notice was not pending yet, against a main thread that takes the
// notices once per pass asked for. No change may be lost: once every pass asked for is done, the
// main thread has seen every parameter's last value and the host bit.
TEST(PendingNoticesThreads, NoChangeIsLostBetweenThreadsThatAddAndOneThatTakes)
{
    constexpr std::size_t parameters = 8;
    constexpr int writers = 4;
    constexpr int changes_per_writer = 20000;
    std::vector<std::uint32_t> hashes;
    for (std::uint32_t hash = 0; hash < parameters; ++hash)
    {
        hashes.push_back(100 + hash);
    }
    PendingNotices notices(hashes);
    std::array<std::atomic<int>, parameters> latest{};
    std::array<int, parameters> seen{};
    std::atomic<int> next_value{1};
    std::atomic<int> passes_asked{0};
    std::atomic<int> writers_done{0};
    bool host_bit_seen = false;

    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
    {
        threads.emplace_back(
            [&, writer]
            {
                for (int i = 0; i < changes_per_writer; ++i)
                {
                    const std::size_t index = static_cast<std::size_t>(i * 7 + writer) % parameters;
                    latest[index].store(next_value.fetch_add(1));
                    if (notices.add_parameter(hashes[index], PendingNotices::Value))
                    {
                        passes_asked.fetch_add(1);
                    }
                }
                if (notices.add_host(8))
                {
                    passes_asked.fetch_add(1);
                }
                writers_done.fetch_add(1);
            });
    }

    int passes_done = 0;
    const auto pass = [&]
    {
        host_bit_seen = host_bit_seen || (notices.take_host() & 8U) != 0;
        static_cast<void>(notices.take_parameters(
            [&](std::uint32_t hash, std::uint8_t)
            {
                const std::size_t index = hash - 100;
                seen[index] = latest[index].load();
            }));
    };
    while (writers_done.load() < writers || passes_done < passes_asked.load())
    {
        if (passes_done < passes_asked.load())
        {
            ++passes_done;
            pass();
        }
        else
        {
            std::this_thread::yield();
        }
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (std::size_t index = 0; index < parameters; ++index)
    {
        EXPECT_EQ(seen[index], latest[index].load()) << "parameter " << index;
    }
    EXPECT_TRUE(host_bit_seen);
    // Far fewer passes than changes: a pending notice asks for none.
    EXPECT_LT(passes_asked.load(), writers * changes_per_writer);
}

} // namespace

/*
 * Checks that RealFft and RealFftBank work when several threads use them at once. The first test
 * builds and destroys banks and single plans of varying sizes on six threads. The second runs one
 * shared 4096-point plan from four threads. Both tests judge each plan with round_trip_error. Each
 * failure is counted in an atomic, and the count is checked only after every thread has been
 * joined.
 */
#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"
#include "util/fft/real_fft_bank.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

namespace
{

using vorn::util::fft::AlignedVector;
using vorn::util::fft::Complex;
using vorn::util::fft::RealFft;
using vorn::util::fft::RealFftBank;

// The largest deviation of a round trip (scaled back by 1/N) from its input.
float round_trip_error(const RealFft& fft)
{
    // The test signal depends only on the index, so every thread builds the same input for a given
    // size. Input, bins and output are local to each call.
    const std::size_t n = fft.size();
    AlignedVector<float> input(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        input[i] = std::sin(0.01F * static_cast<float>(i * i % 977));
    }
    AlignedVector<Complex> bins(fft.bin_count());
    AlignedVector<float> output(n);
    fft.forward(input, bins);
    fft.inverse(bins, output);
    float worst = 0.0F;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The inverse returns the input multiplied by n, so each output sample is divided by n
        // before it is compared. The result is the largest absolute difference.
        worst = std::max(worst, std::abs(output[i] / static_cast<float>(n) - input[i]));
    }
    return worst;
}

TEST(RealFftThreads, PlansAreMadeAndFreedOnSeveralThreadsAtOnce)
{
    // Plug-in instances are configured and destroyed on whatever thread the host picks; the
    // library's planner is shared by all of them.
    constexpr int threads = 6;
    constexpr int rounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [t, &failures]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    // Each thread and round builds a different bank: orders 6 up to 9 through 12.
                    // Every bank therefore contains order 8, which for_order(8) reads. For t = 2
                    // and round = 3, the top order is 9 + 5 % 4 = 10.
                    const RealFftBank bank(6, 9 + static_cast<std::size_t>((t + round) % 4));
                    // Single plans range from 2^6 to 2^12. For t = 3 and round = 5, the size is 1
                    // << (6 + 15 % 7) = 128.
                    const RealFft single(std::size_t{1} << (6 + (t * round) % 7));
                    if (round_trip_error(bank.for_order(8)) > 1e-4F ||
                        round_trip_error(single) > 1e-4F)
                    {
                        // All workers write to this atomic counter; the test checks it once, after
                        // every join.
                        failures.fetch_add(1);
                    }
                }
            });
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(RealFftThreads, OnePlanRunsOnSeveralThreadsAtOnce)
{
    const RealFft fft(4096);
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
    {
        workers.emplace_back(
            [&]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // The threads share only the const plan; the buffers each call uses are its
                    // own.
                    if (round_trip_error(fft) > 1e-4F)
                    {
                        failures.fetch_add(1);
                    }
                }
            });
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace

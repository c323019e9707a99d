/*
 * Tests OversamplerChain, which takes a block of host-rate samples up through k doubling stages,
 * hands the oversampled span to a callback, then brings it back down in place. Most tests go
 * through round_trip, which feeds one signal to one chain in blocks and leaves the oversampled
 * signal untouched, so what comes back is the filters' own round-trip response. The tests check
 * the kernels against the Lanczos formula, the latency table against where an impulse lands, and
 * the gain on a constant. They also check that block splitting and reset leave the stream
 * unchanged, and that out-of-range calls raise vorn::FatalError. Each test builds its own chain,
 * since the filters keep history from one call to the next.
 */
#include "oversampling/oversampler_chain.hpp"

#include "fatal.hpp"
#include "oversampling/lanczos_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace
{

using velthorine::oversampling::DOWN_KERNEL;
using velthorine::oversampling::OversamplerChain;
using velthorine::oversampling::UP_KERNEL;

// Every chain is built with these; BoundsAreFatal relies on 33 samples and 5 stages both being out
// of range.
constexpr std::size_t MAX_BLOCK = 32;
constexpr std::size_t STAGES = 4;

// Panic hook that ignores its message and location; BoundsAreFatal installs it only while it
// provokes the fatal errors it expects.
void silent_panic(std::string_view, const std::source_location&) {}

// Runs `input` through a round trip of k stages in blocks of the given lengths (cycled), with a
// callback that leaves the oversampled signal alone.
std::vector<float> round_trip(OversamplerChain& chain, std::vector<float> input, std::size_t k,
                              const std::vector<std::size_t>& block_lengths = {MAX_BLOCK})
{
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        // Block b takes the b-th length, cycling through block_lengths and cut to what remains, so
        // lengths {1, 7} over 10 samples give blocks of 1, 7, 1 and 1.
        const std::size_t n =
            std::min(block_lengths[b % block_lengths.size()], input.size() - start);
        // Processing happens in place in input, which was taken by value, so the caller's vector
        // is unchanged and the result is returned.
        chain.process_with(std::span<float>(input).subspan(start, n), n, k,
                           [](std::span<float>) {});
        start += n;
    }
    return input;
}

TEST(OversamplerChain, KernelsAreTheLanczosWindowAndItsHalf)
{
    for (std::size_t i = 0; i < UP_KERNEL.size(); ++i)
    {
        // Tap i sits at x = (i - 5) / 2, so tap 5 is 1, taps 1, 3, 7 and 9 fall on nonzero whole x
        // where sinc is zero, and the even taps are the interpolating ones.
        const double x = (static_cast<double>(i) - 5.0) / 2.0;
        const auto sinc = [](double t) { return t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t); };
        SCOPED_TRACE(i);
        // The stored taps are the f32 values; the zero taps are exact.
        EXPECT_NEAR(UP_KERNEL[i], sinc(x) * sinc(x / 3.0), 1e-7);
        EXPECT_FLOAT_EQ(DOWN_KERNEL[i], UP_KERNEL[i] * 0.5f);
    }
}

TEST(OversamplerChain, LatencyTableCountsHostSamplesPerStageCount)
{
    const OversamplerChain chain(MAX_BLOCK, STAGES);
    // Cumulative host samples for 1 to 4 stages: 5, then 3, 2 and 1 more for each added stage.
    const std::vector<std::uint32_t> expected = {5, 8, 10, 11};
    EXPECT_EQ(std::vector<std::uint32_t>(chain.latencies().begin(), chain.latencies().end()),
              expected);
    EXPECT_EQ(chain.latency_for(0), 0u);
}

TEST(OversamplerChain, ImpulseResponseIsCentredOnTheLatency)
{
    const struct
    {
        std::size_t stages;
        std::size_t centre;
    } cases[] = {{1, 5}, {2, 8}, {3, 10}, {4, 11}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stages);
        // Offsets 0 and 3 stay inside the first 32-sample block, while 31 is its last sample, so
        // the response runs on into the second block through the filter history.
        for (const std::size_t offset : {0, 3, 31})
        {
            SCOPED_TRACE(offset);
            OversamplerChain chain(MAX_BLOCK, STAGES);
            std::vector<float> input(128, 0.0f);
            input[offset] = 1.0f;
            const std::vector<float> output = round_trip(chain, input, c.stages);

            const auto peak = std::max_element(output.begin(), output.end());
            // The largest output must be the delayed impulse itself: with 2 stages and offset 3 it
            // lands at 3 + 8 = 11.
            EXPECT_EQ(static_cast<std::size_t>(peak - output.begin()), offset + c.centre);
            EXPECT_EQ(chain.latency_for(c.stages), c.centre);
            // Linear phase: the response is symmetric about its centre.
            const std::size_t centre = offset + c.centre;
            // j stops at 8 and at centre, so centre - j never goes below zero, and centre + j
            // stays within the 128 samples (at most 31 + 11 + 8 = 50).
            for (std::size_t j = 1; j <= std::min<std::size_t>(centre, 8); ++j)
            {
                // Stages beyond the first see the alternating phases of the one below, so
                // the symmetry holds to rounding only.
                constexpr float SYMMETRY_TOLERANCE = 1e-6f;
                EXPECT_NEAR(output[centre - j], output[centre + j], SYMMETRY_TOLERANCE) << j;
            }
            // Nothing may come out before the impulse arrives, which holds only while a fresh
            // chain's history is all zeros.
            for (std::size_t j = 0; j < offset; ++j)
            {
                EXPECT_EQ(output[j], 0.0f) << j;
            }
        }
    }
}

TEST(OversamplerChain, ConstantComesBackSlightlyBelowItsLevel)
{
    // The interpolating phase of UP_KERNEL and the off-centre taps of DOWN_KERNEL both sum to
    // 2 * (0.0243 - 0.1351 + 0.6079) = 0.9943 of the pass-through phase.
    const float odd_taps = 2.0f * (UP_KERNEL[0] + UP_KERNEL[2] + UP_KERNEL[4]);
    // The pass-through phase keeps the level and the interpolating phase scales it by odd_taps;
    // downsampling weighs them by 0.5 and by odd_taps / 2, so 0.5 + 0.5 * 0.9943^2 is about 0.9943
    // and a level of 0.5 settles near 0.4972.
    const float one_stage_level = 0.5f + 0.5f * odd_taps * odd_taps;
    for (std::size_t k = 1; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain chain(MAX_BLOCK, STAGES);
        const float level = 0.5f;
        const std::vector<float> output = round_trip(chain, std::vector<float>(256, level), k);
        const float settled = output.back();
        EXPECT_LT(settled, level);
        // Each stage loses a little over half a percent.
        EXPECT_GT(settled, level * std::pow(0.99f, static_cast<float>(k)));
        // The first samples still show the filters filling from silence; from 64 on, well past the
        // longest latency of 11, every sample must equal the last.
        for (std::size_t i = 64; i < output.size(); ++i)
        {
            ASSERT_FLOAT_EQ(output[i], settled) << i;
        }
        if (k == 1)
        {
            EXPECT_FLOAT_EQ(settled, level * one_stage_level);
        }
    }
}

TEST(OversamplerChain, BlockLengthsDoNotChangeTheStream)
{
    // The same noise goes through one chain in blocks of 32 and through another in the cycle 1, 7,
    // 32, 13, 2; the outputs must match exactly for every stage count, none included.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(300);
    std::generate(input.begin(), input.end(), [&] { return noise(random); });
    for (std::size_t k = 0; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain whole(MAX_BLOCK, STAGES);
        OversamplerChain pieces(MAX_BLOCK, STAGES);
        const std::vector<float> expected = round_trip(whole, input, k);
        const std::vector<float> actual = round_trip(pieces, input, k, {1, 7, 32, 13, 2});
        EXPECT_EQ(actual, expected);
    }
}

TEST(OversamplerChain, CallbackSeesTheBlockAtTheOversampledRate)
{
    for (std::size_t k = 0; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain chain(MAX_BLOCK, STAGES);
        // The callback records the oversampled length, 20 << k so 20 up to 320, and zeroes it;
        // coming down from zeros through fresh history must give zeros, and with k = 0 the
        // callback zeroes the block itself.
        std::vector<float> block(20, 0.25f);
        std::size_t seen = 0;
        chain.process_with(block, block.size(), k,
                           [&](std::span<float> upsampled)
                           {
                               seen = upsampled.size();
                               std::fill(upsampled.begin(), upsampled.end(), 0.0f);
                           });
        EXPECT_EQ(seen, block.size() << k);
        EXPECT_EQ(block, std::vector<float>(block.size(), 0.0f));
    }
}

TEST(OversamplerChain, ResetClearsTheHistory)
{
    std::vector<float> noise(96);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::generate(noise.begin(), noise.end(), [&] { return distribution(random); });
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    for (std::size_t k = 1; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain used(MAX_BLOCK, STAGES);
        round_trip(used, noise, k);
        // After noise has filled the histories, reset must leave the chain so that silence gives
        // silence and an impulse gives exactly what a fresh chain gives.
        used.reset();
        EXPECT_EQ(round_trip(used, std::vector<float>(64, 0.0f), k), std::vector<float>(64, 0.0f));
        OversamplerChain fresh(MAX_BLOCK, STAGES);
        used.reset();
        EXPECT_EQ(round_trip(used, impulse, k), round_trip(fresh, impulse, k));
    }
}

TEST(OversamplerChain, BoundsAreFatal)
{
    vorn::set_panic_hook(&silent_panic);
    OversamplerChain chain(MAX_BLOCK, STAGES);
    std::vector<float> block(MAX_BLOCK + 1, 0.0f);
    const auto nothing = [](std::span<float>) {};
    const struct
    {
        const char* name;
        std::size_t n;
        std::size_t k;
        const char* message;
    } cases[] = {
        {"too many stages", 4, 5, "assertion failed: factor <= self.stages.len()"},
        {"block too long", MAX_BLOCK + 1, 1, "The block's size exceeds the maximum block size"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            chain.process_with(block, c.n, c.k, nothing);
            // Reached only if process_with returned without raising the fatal error.
            ADD_FAILURE() << "no fatal error";
        }
        catch (const vorn::FatalError& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Without oversampling the block is handed over whatever its length.
    EXPECT_NO_THROW(chain.process_with(block, block.size(), 0, nothing));
    // Cleared so the silent hook is not left installed after this test.
    vorn::set_panic_hook(nullptr);
}

} // namespace

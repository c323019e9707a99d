/*
 * Checks the two helpers that set up spectral frames: which bin is the first above 20 Hz for a
 * sample rate and window, and the input and output gains that bring a frame back at unity after
 * analysis and synthesis.
 */
#include "frame_gains.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using quorvantilla::first_upward_bin;
using quorvantilla::FrameGains;

TEST(FirstUpwardBin, IsTheFirstBinAboveTwentyHertz)
{
    struct Case
    {
        float sample_rate;
        std::size_t window;
        std::size_t expected;
    };
    // Bin spacing is rate over window. For 44100 / 32768 ≈ 1.346 Hz, bin 14 sits at 18.8 Hz and
    // bin 15 at 20.2 Hz. A 64-sample window has 33 bins, 0 to 32, so 34 lies past them all.
    const Case cases[] = {
        {48000.0f, 2048, 1},   // 1025 bins of 23.4 Hz
        {48000.0f, 32768, 14}, // 16385 bins of 1.46 Hz
        {44100.0f, 32768, 15},
        {48000.0f, 64, 1},
        {48000.0f, 4096, 2},
        {-48000.0f, 2048, 1},
        {std::numeric_limits<float>::quiet_NaN(), 2048, 1},
        {0.0f, 64, 34}, // no sample rate: no bin may be raised
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(first_upward_bin(c.sample_rate, c.window), c.expected)
            << c.sample_rate << " Hz, window " << c.window;
    }
}

TEST(FrameGains, UndoTheWindowSumAndTheTransformScaling)
{
    struct Case
    {
        std::size_t window;
        std::size_t overlap;
        float output;
    };
    const Case cases[] = {{2048, 16, 1.0f}, {64, 4, 0.5f}, {32768, 32, 316.22775f}};
    for (const Case& c : cases)
    {
        const FrameGains gains = FrameGains::for_frame(c.window, c.overlap, c.output);
        // g_in² × N × O × 0.375 = 1: the round trip through both windows and the transforms.
        EXPECT_NEAR(gains.input * gains.input * c.window * c.overlap * 0.375, 1.0, 1e-6)
            << c.window;
        EXPECT_EQ(gains.output, c.output * gains.input);
    }
}

} // namespace

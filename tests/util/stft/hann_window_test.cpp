#include "util/stft/hann_window.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using vorn::util::stft::fill_hann_window;

// The window is computed in single precision; cos of an f32 angle near 2 pi leaves a residue of
// a few 1e-7 at the ends.
constexpr float END_TOLERANCE = 1e-6F;

TEST(HannWindow, IsZeroAtBothEndsAndSymmetric)
{
    for (const std::size_t n : {2U, 3U, 64U, 1024U, 32768U})
    {
        SCOPED_TRACE(n);
        std::vector<float> window(n + 3, -7.0F);
        fill_hann_window(window, n);

        EXPECT_NEAR(window[0], 0.0F, END_TOLERANCE);
        EXPECT_NEAR(window[n - 1], 0.0F, END_TOLERANCE);
        for (std::size_t i = 0; i < n; ++i)
        {
            const double exact =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(n - 1));
            ASSERT_NEAR(window[i], exact, 2e-6) << "sample " << i;
            ASSERT_NEAR(window[i], window[n - 1 - i], 2e-6) << "sample " << i;
        }
        // Only the first n floats are written.
        EXPECT_EQ(window[n], -7.0F);
        EXPECT_EQ(window[n + 2], -7.0F);
    }
}

TEST(HannWindow, SixtyFourPointsPeakBetweenTheMiddleSamples)
{
    std::vector<float> window(64);
    fill_hann_window(window, 64);
    EXPECT_NEAR(window[31], window[32], 1e-6F);
    EXPECT_GT(window[31], 0.999F);
    EXPECT_LT(window[31], 1.0F);
}

TEST(HannWindow, DegenerateLengths)
{
    std::vector<float> window(4, -7.0F);
    fill_hann_window(window, 0);
    EXPECT_EQ(window[0], -7.0F);
    fill_hann_window(window, 1);
    EXPECT_EQ(window[0], 1.0F);
    EXPECT_EQ(window[1], -7.0F);
    EXPECT_THROW(fill_hann_window(window, 5), vorn::FatalError);
}

} // namespace

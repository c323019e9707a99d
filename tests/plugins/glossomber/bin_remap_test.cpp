#include "bin_remap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using glossomber::BinRemap;
using glossomber::PitchShiftMode;
using vorn::util::fft::Complex;

// Every output bin is scaled by the fixed factor 3 and the gain 0.5.
constexpr float SCALE = 1.5F;
// A few single-precision operations per bin.
constexpr float TOLERANCE = 1e-6F;

// An 8-point transform's five bins, each distinct, at a rate where every position is exact.
const std::vector<Complex> INPUT = {
    {1.0F, 0.0F}, {0.0F, 1.0F}, {-1.0F, 0.0F}, {2.0F, 2.0F}, {4.0F, 0.0F}};

std::vector<Complex> remapped(float pitch_factor, PitchShiftMode mode)
{
    std::vector<Complex> bins = INPUT;
    glossomber::remap_bins(bins, BinRemap{8.0F, 48000.0F, pitch_factor, 0.5F, mode});
    return bins;
}

Complex polar(float magnitude, float phase)
{
    return {std::cos(phase) * magnitude, std::sin(phase) * magnitude};
}

TEST(BinRemap, RectangularModeReadsScaledPositionsLowerNeighbourWeightedByTheFraction)
{
    struct Case
    {
        const char* name;
        float pitch_factor;
        std::vector<Complex> expected; // before SCALE
    };
    const Case cases[] = {
        {"unchanged", 1.0F, INPUT},
        // An octave down: bin i reads bin 2i; past the last bin reads zero.
        {"octave down", 2.0F, {INPUT[0], INPUT[2], INPUT[4], {}, {}}},
        // An octave up, visited from the top: odd bins mix their two neighbours half and half.
        {"octave up",
         0.5F,
         {INPUT[0], 0.5F * INPUT[1] + 0.5F * INPUT[0], INPUT[1], 0.5F * INPUT[2] + 0.5F * INPUT[1],
          INPUT[2]}},
        // Position 1.25: the upper neighbour (bin 2) gets 0.75, the lower one (bin 1) 0.25.
        // Bin 3 sits at 3.75 and bin 4 at 5 (past the end).
        {"quarter",
         1.25F,
         {INPUT[0],
          0.75F * INPUT[2] + 0.25F * INPUT[1],
          0.5F * INPUT[3] + 0.5F * INPUT[2],
          0.25F * INPUT[4] + 0.75F * INPUT[3],
          {}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<Complex> bins =
            remapped(c.pitch_factor, PitchShiftMode::InterpolatedRectangular);
        for (std::size_t i = 0; i < bins.size(); ++i)
        {
            EXPECT_NEAR(bins[i].real(), SCALE * c.expected[i].real(), TOLERANCE)
                << c.name << " bin " << i;
            EXPECT_NEAR(bins[i].imag(), SCALE * c.expected[i].imag(), TOLERANCE)
                << c.name << " bin " << i;
        }
    }
}

TEST(BinRemap, PolarModeMixesMagnitudesAndPlainPhases)
{
    constexpr float pi = std::numbers::pi_v<float>;
    const float root8 = std::sqrt(8.0F);
    struct Case
    {
        const char* name;
        float pitch_factor;
        std::vector<Complex> expected; // before SCALE
    };
    const Case cases[] = {
        {"unchanged", 1.0F, INPUT},
        {"octave down", 2.0F, {INPUT[0], INPUT[2], INPUT[4], {}, {}}},
        // Bin 3 halfway between bin 1 (phase pi/2) and bin 2 (phase pi): phase 3 pi / 4.
        {"octave up",
         0.5F,
         {INPUT[0], polar(1.0F, pi / 4.0F), INPUT[1], polar(1.0F, 0.75F * pi), INPUT[2]}},
        // Bin 3 at 3.75: magnitude 0.25 * 4 + 0.75 * sqrt(8), phase 0.25 * 0 + 0.75 * pi / 4.
        {"quarter",
         1.25F,
         {INPUT[0],
          polar(1.0F, 0.75F * pi + 0.25F * pi / 2.0F),
          polar(0.5F * root8 + 0.5F, 0.5F * pi / 4.0F + 0.5F * pi),
          polar(0.25F * 4.0F + 0.75F * root8, 0.75F * pi / 4.0F),
          {}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<Complex> bins =
            remapped(c.pitch_factor, PitchShiftMode::InterpolatedPolar);
        for (std::size_t i = 0; i < bins.size(); ++i)
        {
            EXPECT_NEAR(bins[i].real(), SCALE * c.expected[i].real(), 1e-5F)
                << c.name << " bin " << i;
            EXPECT_NEAR(bins[i].imag(), SCALE * c.expected[i].imag(), 1e-5F)
                << c.name << " bin " << i;
        }
    }
}

TEST(BinRemap, APositionJustBelowAWholeBinReadsTheRewrittenNeighbour)
{
    // At 44.1 kHz, bin 1525 of a 4096-point transform lands a hair below position 1525 at pitch
    // 0, so it takes almost all of its value from bin 1524, which the upward pass has already
    // rewritten.
    volatile float rate = 44100.0F; // keeps the position's rounding steps at run time
    const float pos = (((1525.0F / 4096.0F) * rate * 1.0F) / rate) * 4096.0F;
    ASSERT_LT(pos, 1525.0F);
    std::vector<Complex> bins(2049);
    bins[1524] = {1.0F, 0.0F};
    glossomber::remap_bins(bins, BinRemap{4096.0F, 44100.0F, 1.0F, 1.0F / 3.0F,
                                          PitchShiftMode::InterpolatedRectangular});
    EXPECT_NEAR(bins[1524].real(), 1.0F, 1e-5F);
    EXPECT_NEAR(bins[1525].real(), 1.0F, 1e-3F);
}

} // namespace

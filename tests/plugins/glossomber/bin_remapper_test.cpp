#include "bin_remapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

using glossomber::BinRemap;
using glossomber::BinRemapper;
using glossomber::PitchShiftMode;
using vorn::util::fft::Complex;

std::vector<Complex> random_spectrum(std::size_t bins, std::mt19937& random)
{
    std::normal_distribution<float> normal(0.0F, 10.0F);
    std::vector<Complex> spectrum(bins);
    for (Complex& bin : spectrum)
    {
        bin = {normal(random), normal(random)};
    }
    return spectrum;
}

bool same_bits(const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// The largest difference between two remapped spectra, in float epsilons of the largest output
// a bin can have: the input's peak magnitude times the fixed factor 3 and the gain.
float error_in_epsilons(const std::vector<Complex>& actual, const std::vector<Complex>& expected,
                        const std::vector<Complex>& input, float gain)
{
    float peak = 0.0F;
    for (const Complex& bin : input)
    {
        peak = std::max(peak, std::abs(bin));
    }
    float worst = 0.0F;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        worst = std::max({worst, std::abs(actual[i].real() - expected[i].real()),
                          std::abs(actual[i].imag() - expected[i].imag())});
    }
    return worst / (peak * glossomber::OUTPUT_FACTOR * gain * FLT_EPSILON);
}

// Polar mode's magnitudes, phases, sines and cosines are each within one float ulp of the C
// library's; through the mix of two phases (up to pi each) and the rotation that stays within a
// few epsilons of the bins' scale.
constexpr float POLAR_TOLERANCE_EPSILONS = 8.0F;

// The remapper keeps its tables from call to call; every setting here follows another one, and
// each is run on two spectra, so both a fresh and a kept table are compared with the plain form:
// rectangular mode bit for bit, polar mode (whose maths differ from the C library's in the last
// bit) within single-precision rounding.
TEST(BinRemapper, GivesWhatTheBinByBinRemappingGives)
{
    const float pitches[] = {-1.0F, -1.0F, -5.0F, -0.37F, 0.0F,   0.0004F,
                             0.5F,  1.0F,  4.99F, 5.0F,   -0.001F};
    const float rates[] = {44100.0F, 48000.0F, 96000.0F, 22050.0F};
    const std::size_t windows[] = {64, 1024, 4096};
    std::mt19937 random(11);
    BinRemapper remapper(4096 / 2 + 1);
    float worst_polar = 0.0F;
    for (const PitchShiftMode mode :
         {PitchShiftMode::InterpolatedRectangular, PitchShiftMode::InterpolatedPolar})
    {
        for (const std::size_t window : windows)
        {
            for (const float rate : rates)
            {
                for (const float pitch : pitches)
                {
                    constexpr float gain = 0.25F;
                    const BinRemap remap{static_cast<float>(window), rate, std::exp2(-pitch), gain,
                                         mode};
                    for (int frame = 0; frame < 2; ++frame)
                    {
                        const std::vector<Complex> input = random_spectrum(window / 2 + 1, random);
                        std::vector<Complex> expected = input;
                        glossomber::remap_bins(expected, remap);
                        std::vector<Complex> actual = input;
                        remapper.remap(actual, remap);
                        const std::string where =
                            (testing::Message()
                             << "mode " << static_cast<int>(mode) << ", window " << window
                             << ", rate " << rate << ", pitch " << pitch << ", frame " << frame)
                                .GetString();
                        if (mode == PitchShiftMode::InterpolatedRectangular)
                        {
                            ASSERT_TRUE(same_bits(actual, expected)) << where;
                        }
                        else
                        {
                            const float error = error_in_epsilons(actual, expected, input, gain);
                            ASSERT_LE(error, POLAR_TOLERANCE_EPSILONS) << where;
                            worst_polar = std::max(worst_polar, error);
                        }
                    }
                }
            }
        }
    }
    RecordProperty("worst_polar_error_epsilons", std::to_string(worst_polar));
}

} // namespace

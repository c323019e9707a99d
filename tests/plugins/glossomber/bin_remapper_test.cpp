#include "bin_remapper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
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

// The remapper keeps its tables from call to call; every setting here follows another one, and
// each is run on two spectra, so both a fresh and a kept table are compared with the plain form.
TEST(BinRemapper, GivesExactlyWhatTheBinByBinRemappingGives)
{
    const float pitches[] = {-1.0F, -1.0F, -5.0F, -0.37F, 0.0F,   0.0004F,
                             0.5F,  1.0F,  4.99F, 5.0F,   -0.001F};
    const float rates[] = {44100.0F, 48000.0F, 96000.0F, 22050.0F};
    const std::size_t windows[] = {64, 1024, 4096};
    std::mt19937 random(11);
    BinRemapper remapper(4096 / 2 + 1);
    for (const PitchShiftMode mode :
         {PitchShiftMode::InterpolatedRectangular, PitchShiftMode::InterpolatedPolar})
    {
        for (const std::size_t window : windows)
        {
            for (const float rate : rates)
            {
                for (const float pitch : pitches)
                {
                    const BinRemap remap{static_cast<float>(window), rate, std::exp2(-pitch), 0.25F,
                                         mode};
                    for (int frame = 0; frame < 2; ++frame)
                    {
                        const std::vector<Complex> input = random_spectrum(window / 2 + 1, random);
                        std::vector<Complex> expected = input;
                        glossomber::remap_bins(expected, remap);
                        std::vector<Complex> actual = input;
                        remapper.remap(actual, remap);
                        ASSERT_TRUE(same_bits(actual, expected))
                            << "mode " << static_cast<int>(mode) << ", window " << window
                            << ", rate " << rate << ", pitch " << pitch << ", frame " << frame;
                    }
                }
            }
        }
    }
}

} // namespace

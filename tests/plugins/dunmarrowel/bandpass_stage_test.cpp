#include "bandpass_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace dunmarrowel
{
namespace
{

// |H(e^jw)| of one section at `hz`, evaluated in double from its f32 coefficients.
double magnitude(const BandpassCoefficients& c, double hz, double sample_rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / sample_rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
    const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
    return std::abs(num / den);
}

TEST(BandpassCoefficients, UnityAtCentreAndNarrowingWithPowah)
{
    // f32 coefficients near the unit circle move the peak by a few parts in 10^5.
    constexpr double centre_tolerance = 1e-3;
    struct Case
    {
        const char* name;
        float powah;
        float sample_rate;
        double hz;
        double min_gain;
        double max_gain;
    };
    const Case cases[] = {
        {"centre at 48 kHz", 1.0f, 48000.0f, 5500.0, 1.0 - centre_tolerance,
         1.0 + centre_tolerance},
        {"centre at 44.1 kHz", 0.5f, 44100.0f, 5500.0, 1.0 - centre_tolerance,
         1.0 + centre_tolerance},
        {"centre at 96 kHz", 0.1f, 96000.0f, 5500.0, 1.0 - centre_tolerance,
         1.0 + centre_tolerance},
        // Q 30: 100 Hz lies far outside the 183 Hz wide band.
        {"100 Hz at full powah", 1.0f, 48000.0f, 100.0, 0.0, 1e-3},
        // Half an octave up is still well below -20 dB at Q 30 ...
        {"half an octave up at full powah", 1.0f, 48000.0f, 7778.0, 0.0, 0.1},
        // ... but passes with little loss at Q 0.3.
        {"half an octave up at low powah", 0.01f, 48000.0f, 7778.0, 0.7, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double gain =
            magnitude(bandpass_coefficients(c.powah, c.sample_rate), c.hz, c.sample_rate);
        EXPECT_GE(gain, c.min_gain);
        EXPECT_LE(gain, c.max_gain);
    }
}

TEST(BandpassStage, NewStageIsIdentityAndCoefficientsKeepState)
{
    BandpassStage stage;
    for (const float x : {0.5f, -1.0f, 0.25f, 3.0f})
    {
        EXPECT_EQ(stage.process(x), x);
    }

    stage.set_coefficients(bandpass_coefficients(1.0f, 48000.0f));
    stage.process(1.0f);
    const float s1 = stage.s1;
    const float s2 = stage.s2;
    EXPECT_NE(s1, 0.0f);
    stage.set_coefficients(bandpass_coefficients(0.5f, 48000.0f));
    EXPECT_EQ(stage.s1, s1);
    EXPECT_EQ(stage.s2, s2);
    stage.clear_state();
    EXPECT_EQ(stage.s1, 0.0f);
    EXPECT_EQ(stage.s2, 0.0f);
}

} // namespace
} // namespace dunmarrowel

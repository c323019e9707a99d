#pragma once

namespace crossover::iir
{

// Coefficients of one second-order section with a0 normalised to 1.
struct BiquadCoefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

// Second-order Butterworth sections (Q = 1/sqrt 2) at `frequency` Hz, computed in single
// precision. Two low-passes (or two high-passes) in series make a 24 dB/octave Linkwitz-Riley
// filter; the all-pass has the phase of the low-pass and high-pass pair summed.
[[nodiscard]] BiquadCoefficients butterworth_lowpass(float frequency, float sample_rate);
[[nodiscard]] BiquadCoefficients butterworth_highpass(float frequency, float sample_rate);
[[nodiscard]] BiquadCoefficients butterworth_allpass(float frequency, float sample_rate);

} // namespace crossover::iir

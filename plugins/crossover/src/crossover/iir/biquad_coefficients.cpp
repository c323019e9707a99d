#include "crossover/iir/biquad_coefficients.hpp"

#include <algorithm>
#include <cmath>

namespace crossover::iir
{

namespace
{

constexpr float TWO_PI = 6.2831855f;
// 2Q with Q = 1/sqrt 2.
constexpr float TWO_Q = 1.4142135f;

struct Angle
{
    float sine;
    float cosine;
    float alpha;
    float a0;
};

// Highest crossover as a fraction of the sample rate. Above Nyquist the sine of the angle turns
// negative and the sections become unstable (a 20 kHz crossover at 22.05 kHz ran off to infinity),
// so crossovers beyond it are designed just below Nyquist instead.
constexpr float MAX_RELATIVE_FREQUENCY = 0.49f;

Angle angle_of(float frequency, float sample_rate)
{
    const float w0 = std::min(frequency / sample_rate, MAX_RELATIVE_FREQUENCY) * TWO_PI;
    const float s = std::sin(w0);
    const float c = std::cos(w0);
    const float alpha = s / TWO_Q;
    return {s, c, alpha, 1.0f + alpha};
}

} // namespace

BiquadCoefficients butterworth_lowpass(float frequency, float sample_rate)
{
    const Angle w = angle_of(frequency, sample_rate);
    const float b0 = ((1.0f - w.cosine) * 0.5f) / w.a0;
    return {b0, (1.0f - w.cosine) / w.a0, b0, (w.cosine * -2.0f) / w.a0, (1.0f - w.alpha) / w.a0};
}

BiquadCoefficients butterworth_highpass(float frequency, float sample_rate)
{
    const Angle w = angle_of(frequency, sample_rate);
    const float b0 = ((1.0f + w.cosine) * 0.5f) / w.a0;
    return {b0, -(1.0f + w.cosine) / w.a0, b0, (w.cosine * -2.0f) / w.a0, (1.0f - w.alpha) / w.a0};
}

BiquadCoefficients butterworth_allpass(float frequency, float sample_rate)
{
    const Angle w = angle_of(frequency, sample_rate);
    return {(1.0f - w.alpha) / w.a0, (w.cosine * -2.0f) / w.a0, w.a0 / w.a0,
            (w.cosine * -2.0f) / w.a0, (1.0f - w.alpha) / w.a0};
}

} // namespace crossover::iir

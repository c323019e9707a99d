#include "bandpass_stage.hpp"

#include <cmath>

namespace dunmarrowel
{

BandpassCoefficients bandpass_coefficients(float powah, float sample_rate)
{
    // 2π as the nearest f32.
    constexpr float two_pi = 6.2831855f;
    // Q at powah 1, and the floor that keeps alpha finite at powah 0.
    constexpr float max_q = 30.0f;
    constexpr float min_q = 0.00001f;

    const float w0 = BandpassStage::CENTRE_HZ / sample_rate * two_pi;
    const float sin_w0 = std::sin(w0);
    const float cos_w0 = std::cos(w0);
    const float q = max_q * powah + min_q;
    const float alpha = sin_w0 / (2.0f * q);
    const float norm = 1.0f + alpha;
    return BandpassCoefficients{
        .b0 = alpha / norm,
        .b1 = 0.0f,
        .b2 = -alpha / norm,
        .a1 = -2.0f * cos_w0 / norm,
        .a2 = (1.0f - alpha) / norm,
    };
}

} // namespace dunmarrowel

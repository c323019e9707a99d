#pragma once

#include <cmath>

namespace velthorine
{

// sin(x) for the shaper's inner loop, written without calls or branches so that the compiler can
// vectorise the loops that use it, four floats at a time. The argument is reduced by the nearest
// multiple of pi (pi split into parts of 12 significant bits, so that the products with the turn
// count stay exact up to |x| of about 12000), then an odd Taylor polynomial on [-pi/2, pi/2] whose
// truncation error (below 7e-10) lies far under float rounding. The result is within two ulps of
// the correctly rounded sine over that range, and exactly +-1 at +-pi/2 in float, where the
// shaper's clamped arguments often land. Infinity and NaN give NaN; huge finite arguments, whose
// float phase is meaningless anyway, stay within [-1, 1].
[[nodiscard]] inline float sine(float x)
{
    constexpr float INV_PI = 0.31830987f;
    constexpr float HALF_PI = 1.5707964f;
    // Adding and subtracting 1.5 * 2^23 rounds a float below 2^22 to the nearest integer.
    constexpr float ROUNDING = 12582912.0f;
    // pi = PI_A + PI_B + PI_C + PI_D, the first three with 12 significant bits each.
    constexpr float PI_A = 3.140625f;
    constexpr float PI_B = 0.0009675025939941406f;
    constexpr float PI_C = 1.5099067240953445e-07f;
    constexpr float PI_D = 5.126688136514179e-12f;
    // 1/3!, 1/5!, ..., 1/13! with alternating signs.
    constexpr float C3 = -1.0f / 6.0f;
    constexpr float C5 = 1.0f / 120.0f;
    constexpr float C7 = -1.0f / 5040.0f;
    constexpr float C9 = 1.0f / 362880.0f;
    constexpr float C11 = -1.0f / 39916800.0f;
    constexpr float C13 = 1.0f / 6227020800.0f;

    const float turns = (x * INV_PI + ROUNDING) - ROUNDING;
    float r = x - turns * PI_A;
    r = r - turns * PI_B;
    r = r - turns * PI_C;
    r = r - turns * PI_D;
    r = r > HALF_PI ? HALF_PI : r;
    r = r < -HALF_PI ? -HALF_PI : r;
    const float r2 = r * r;
    float poly = r + r * r2 * (C3 + r2 * (C5 + r2 * (C7 + r2 * (C9 + r2 * (C11 + r2 * C13)))));
    poly = std::abs(r) == HALF_PI ? std::copysign(1.0f, r) : poly;
    // sin(r + turns * pi) = (-1)^turns * sin(r): odd turns leave half_turns half-way between
    // integers.
    const float half_turns = (turns * 0.5f + ROUNDING) - ROUNDING;
    const float sign = 1.0f - 2.0f * std::abs(turns - 2.0f * half_turns);
    float result = sign * poly;
    result = result > 1.0f ? 1.0f : result;
    result = result < -1.0f ? -1.0f : result;
    return result;
}

// a * b + c rounded once when the processor has a fused multiply-add; otherwise the exact product
// (24 + 24 bits fit a double) plus c, rounded to double and then to float.
[[nodiscard]] inline float fused_multiply_add(float a, float b, float c)
{
#ifdef __FMA__
    return std::fma(a, b, c);
#else
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) +
                              static_cast<double>(c));
#endif
}

} // namespace velthorine

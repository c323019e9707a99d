#pragma once

#include <cmath>

namespace velthorine
{

// sin(x) for the shaper's inner loop, written without calls or branches so that the compiler can
// vectorise the loops that use it. The work is done in double: reduction by the nearest multiple
// of pi, then an odd Taylor polynomial on [-pi/2, pi/2] whose truncation error (below 7e-10) is far
// under half a float ulp near 1, so the result matches std::sin rounded to float within one ulp
// for the arguments audio produces. Infinity and NaN give NaN; huge finite arguments, whose float
// phase is meaningless, stay within [-1, 1].
[[nodiscard]] inline float sine(float x)
{
    constexpr double PI = 3.141592653589793;
    constexpr double INV_PI = 0.3183098861837907;
    constexpr double HALF_PI = 1.5707963267948966;
    // Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to the nearest integer.
    constexpr double ROUNDING = 6755399441055744.0;
    // 1/3!, 1/5!, ..., 1/13! with alternating signs.
    constexpr double C3 = -1.0 / 6.0;
    constexpr double C5 = 1.0 / 120.0;
    constexpr double C7 = -1.0 / 5040.0;
    constexpr double C9 = 1.0 / 362880.0;
    constexpr double C11 = -1.0 / 39916800.0;
    constexpr double C13 = 1.0 / 6227020800.0;

    const double d = x;
    const double turns = (d * INV_PI + ROUNDING) - ROUNDING;
    double r = d - turns * PI;
    r = r > HALF_PI ? HALF_PI : r;
    r = r < -HALF_PI ? -HALF_PI : r;
    const double r2 = r * r;
    const double poly =
        r + r * r2 * (C3 + r2 * (C5 + r2 * (C7 + r2 * (C9 + r2 * (C11 + r2 * C13)))));
    // sin(r + turns * pi) = (-1)^turns * sin(r): odd turns leave half_turns half-way between
    // integers.
    const double half_turns = (turns * 0.5 + ROUNDING) - ROUNDING;
    const double sign = 1.0 - 2.0 * std::abs(turns - 2.0 * half_turns);
    double result = sign * poly;
    result = result > 1.0 ? 1.0 : result;
    result = result < -1.0 ? -1.0 : result;
    return static_cast<float>(result);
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

#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace velthorine
{

// a * b + c: rounded once when `Fused` (callers instantiate that only where the processor has a
// fused multiply-add), otherwise a product and a sum rounded apiece.
template <bool Fused>
[[nodiscard]] [[gnu::always_inline]] inline float multiply_add(float a, float b, float c)
{
    if constexpr (Fused)
    {
        return __builtin_fmaf(a, b, c);
    }
    else
    {
        return a * b + c;
    }
}

// a * b + c rounded once. `Fused` uses the processor's instruction; otherwise, when the whole
// translation unit targets a processor with one, that; else the exact product (24 + 24 bits fit a
// double) plus c, rounded to double and then to float.
template <bool Fused = false>
[[nodiscard]] [[gnu::always_inline]] inline float fused_multiply_add(float a, float b, float c)
{
    if constexpr (Fused)
    {
        return __builtin_fmaf(a, b, c);
    }
    else
    {
#ifdef __FMA__
        return std::fma(a, b, c);
#else
        return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) +
                                  static_cast<double>(c));
#endif
    }
}

// sin(r) for |r| <= pi/2 (and a hair beyond, by rounding): the polynomial of sine() below without
// the reduction, within two ulps of the correctly rounded sine and exactly +-1 at +-pi/2 in float.
// Where sine() finds no turn (|r| below pi/2 by more than rounding) the two give the same float.
// Outside that range the result is meaningless but within [-1, 1]; NaN gives NaN.
template <bool Fused = false>
[[nodiscard]] [[gnu::always_inline]] inline float sine_within_half_pi(float r)
{
    // The polynomial sin(r) = r + r^3 * (S3 + r^2 * (S5 + r^2 * (S7 + r^2 * S9))), fitted for
    // least relative error on [-pi/2, pi/2] (below 7e-9, a tenth of a float ulp).
    constexpr float S3 = -1.666665971e-01f;
    constexpr float S5 = 8.333066478e-03f;
    constexpr float S7 = -1.980960224e-04f;
    constexpr float S9 = 2.605780537e-06f;
    const float r2 = r * r;
    float tail = multiply_add<Fused>(r2, S9, S7);
    tail = multiply_add<Fused>(r2, tail, S5);
    tail = multiply_add<Fused>(r2, tail, S3);
    const float poly = multiply_add<Fused>(r * r2, tail, r);
    // Rounding takes the polynomial a hair above 1 near pi/2, and arguments far beyond pi/2 make
    // it grow to infinity (never NaN).
    const float magnitude = std::abs(poly);
    return std::copysign(1.0f < magnitude ? 1.0f : magnitude, poly);
}

// sin(x) for the shaper's inner loops, written without calls or branches so that the compiler can
// vectorise the loops that use it. The argument is reduced by the nearest multiple of pi, then
// sine_within_half_pi() gives the sine and the parity of the turn count its sign. The result is
// within two ulps of the correctly rounded sine up to |x| of about 12000, and exactly +-1 at
// +-pi/2 in float, where the shaper's clamped arguments often land. Infinity and NaN give NaN;
// huge finite arguments, whose float phase is meaningless anyway, stay within [-1, 1].
//
// `Fused` (for code built for processors with a fused multiply-add) reduces with pi split into
// three floats and fused steps; otherwise pi is split into parts of 12 significant bits, so that
// the products with the turn count stay exact. The two differ only by rounding.
template <bool Fused = false>
[[nodiscard]] [[gnu::always_inline]] inline float sine(float x)
{
    constexpr float INV_PI = 0.31830987f;
    // Adding 1.5 * 2^23 rounds a float below 2^22 to the nearest integer, which then sits in the
    // low bits of the sum.
    constexpr float ROUNDING = 12582912.0f;

    const float shifted = multiply_add<Fused>(x, INV_PI, ROUNDING);
    const float turns = shifted - ROUNDING;
    float r = x;
    if constexpr (Fused)
    {
        // pi = PI_A + PI_B + PI_C to about 2^-75.
        constexpr float PI_A = 3.14159274101257324f;
        constexpr float PI_B = -8.74227765734758577e-08f;
        constexpr float PI_C = -3.43399695e-15f;
        r = __builtin_fmaf(-turns, PI_A, r);
        r = __builtin_fmaf(-turns, PI_B, r);
        r = __builtin_fmaf(-turns, PI_C, r);
    }
    else
    {
        // pi = PI_A + PI_B + PI_C + PI_D, the first three with 12 significant bits each.
        constexpr float PI_A = 3.140625f;
        constexpr float PI_B = 0.0009675025939941406f;
        constexpr float PI_C = 1.5099067240953445e-07f;
        constexpr float PI_D = 5.126688136514179e-12f;
        r = r - turns * PI_A;
        r = r - turns * PI_B;
        r = r - turns * PI_C;
        r = r - turns * PI_D;
    }
    const float poly = sine_within_half_pi<Fused>(r);
    // sin(r + turns * pi) = (-1)^turns * sin(r): the turn count's lowest bit is the sign.
    const std::uint32_t odd_turn = std::bit_cast<std::uint32_t>(shifted) << 31;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(poly) ^ odd_turn);
}

} // namespace velthorine

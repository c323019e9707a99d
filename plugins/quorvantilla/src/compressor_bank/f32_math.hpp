#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvantilla
{

// Natural logarithm, exponential and magnitude of f32 values written without calls or branches,
// so that the loops over a spectrum's bins that use them vectorise. ln and exp are the classic
// range reductions with minimax polynomials (coefficients from the Cephes library), within one
// unit in the last place of the correctly rounded results; magnitude rounds the double-precision
// root as the C library's hypotf does. A value that is not a number stays one. They are always
// inlined, also into the loops built for other instruction sets.

// ln(x) for a normal positive x or +infinity. Zero, denormals and negative numbers are not
// handled: callers clamp to a positive floor first.
[[gnu::always_inline]] inline float ln_f32(float x)
{
    constexpr float SQRT_HALF = 0.70710678f;
    // ln 2 split in two, the first part with few mantissa bits so that e × LN2_HIGH is exact.
    constexpr float LN2_HIGH = 0.693359375f;
    constexpr float LN2_LOW = -2.12194440e-4f;
    const auto bits = std::bit_cast<std::uint32_t>(x);
    // x = m × 2^e with m in [0.5, 1), then m moved into [sqrt(1/2), sqrt(2)) by doubling it when
    // it lies below sqrt(1/2). The move is integer arithmetic on the bits, not two selections on
    // one condition: given those, the compiler threads both ways through the polynomial and
    // computes it twice. m sorts as its mantissa bits, and doubling m is adding 1 to its exponent.
    constexpr std::uint32_t MANTISSA = 0x007fffffu;
    constexpr std::uint32_t HALF_EXPONENT = 0x3f000000u;
    const std::uint32_t mantissa = bits & MANTISSA;
    const auto low =
        static_cast<std::uint32_t>(mantissa < (std::bit_cast<std::uint32_t>(SQRT_HALF) & MANTISSA));
    const auto e = static_cast<std::int32_t>(bits >> 23) - 126 - static_cast<std::int32_t>(low);
    const float f = std::bit_cast<float>(mantissa | (HALF_EXPONENT + (low << 23))) - 1.0f;
    const float z = f * f;
    // The polynomial in f by Estrin's scheme, in pairs of terms: its chain of dependent operations
    // is half as long as Horner's, which lets a loop over bins overlap more of them.
    const float z2 = z * z;
    const float q0 = 3.3333331174e-1f + -2.4999993993e-1f * f;
    const float q1 = 2.0000714765e-1f + -1.6668057665e-1f * f;
    const float q2 = 1.4249322787e-1f + -1.2420140846e-1f * f;
    const float q3 = 1.1676998740e-1f + -1.1514610310e-1f * f;
    const float p = ((q0 + q1 * z) + (q2 + q3 * z) * z2) + 7.0376836292e-2f * (z2 * z2);
    const auto fe = static_cast<float>(e);
    float y = p * f * z;
    y += LN2_LOW * fe;
    y += -0.5f * z;
    const float ln = (f + y) + LN2_HIGH * fe;
    // +infinity and every value that is not a number (of either sign) come back as they are.
    return bits >= 0x7f800000u ? x : ln;
}

// e^x for any x: 0 below the smallest normal result, +infinity above the largest finite one.
[[gnu::always_inline]] inline float exp_f32(float x)
{
    constexpr float LOG2_E = 1.44269504088896341f;
    constexpr float LN2_HIGH = 0.693359375f;
    constexpr float LN2_LOW = -2.12194440e-4f;
    // ln of the largest finite and of the smallest normal f32.
    constexpr float LN_MAX = 88.7228394f;
    constexpr float LN_MIN_NORMAL = -87.3365479f;
    // Adding 1.5 × 2^23 rounds to an integer, which then sits in the low mantissa bits.
    constexpr float ROUNDER = 12582912.0f;
    // Within range for the reduction; not a number becomes -88 here (the result is chosen below).
    const float above_low = x > -88.0f ? x : -88.0f;
    const float clamped = above_low < 89.0f ? above_low : 89.0f;
    const float shifted = clamped * LOG2_E + ROUNDER;
    const float n = shifted - ROUNDER;
    // n in two's complement, in unsigned arithmetic, which wraps.
    const std::uint32_t n_bits =
        std::bit_cast<std::uint32_t>(shifted) - std::bit_cast<std::uint32_t>(ROUNDER);
    // r in [-ln 2 / 2, ln 2 / 2]; e^x = e^r × 2^n.
    float r = clamped - n * LN2_HIGH;
    r = r - n * LN2_LOW;
    const float z = r * r;
    // Estrin's scheme, as in ln_f32.
    const float q0 = 5.0000001201e-1f + 1.6666665459e-1f * r;
    const float q1 = 4.1665795894e-2f + 8.3334519073e-3f * r;
    const float q2 = 1.3981999507e-3f + 1.9875691500e-4f * r;
    const float p = q0 + (q1 + q2 * z) * z;
    const float er = (p * z + r) + 1.0f;
    // The result is normal wherever it is used, so 2^n goes straight into the exponent field.
    const float scaled = std::bit_cast<float>(std::bit_cast<std::uint32_t>(er) + (n_bits << 23));
    const float in_range = x < LN_MIN_NORMAL ? 0.0f : scaled;
    const float bounded = x > LN_MAX ? std::numeric_limits<float>::infinity() : in_range;
    return x != x ? x : bounded;
}

// sqrt(re² + im²) in double precision, rounded once: the same result as hypotf for finite values.
[[gnu::always_inline]] inline float magnitude_f32(float re, float im)
{
    const auto r = static_cast<double>(re);
    const auto i = static_cast<double>(im);
    return static_cast<float>(std::sqrt(r * r + i * i));
}

} // namespace quorvantilla

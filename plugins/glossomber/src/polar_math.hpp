#pragma once

#include <cmath>

namespace glossomber
{

// Magnitude, phase, sine and cosine of single-precision values without library calls, so that
// loops over whole spectra vectorise. Each is computed in double precision and rounded to float
// once at the end, which gives the correctly rounded result in nearly every case and is never
// more than one float ulp off (the library's hypotf, atan2f, sinf and cosf are correctly rounded
// on these ranges). Every branch is a select. The callers' files are built without contraction
// into fused multiply-adds, so a vector build gives the same bits as the scalar one.
namespace polar_math
{

// The float nearest to hypot(re, im), for every finite re and im (squares of floats never
// overflow a double).
[[gnu::always_inline]] inline float magnitude(float re, float im)
{
    const double x = re;
    const double y = im;
    return static_cast<float>(std::sqrt(x * x + y * y));
}

// atan2(im, re) in (-pi, pi], for every finite re and im, with the library's signs on the
// edges: atan2(+-0, +0) = +-0, atan2(+-0, -0) = +-pi, atan2(+-0, x < 0) = +-pi.
[[gnu::always_inline]] inline float phase(float re, float im)
{
    constexpr double tan_pi_8 = 0.41421356237309504880;
    constexpr double pi_4 = 0.78539816339744830962;
    constexpr double pi_2 = 1.57079632679489661923;
    constexpr double pi = 3.14159265358979323846;
    const double ax = std::fabs(static_cast<double>(re));
    const double ay = std::fabs(static_cast<double>(im));
    // Folded into the first octant: the angle of (hi, lo) with 0 <= lo <= hi.
    const bool steep = ay > ax;
    const double lo = steep ? ax : ay;
    const double hi = steep ? ay : ax;
    // Above pi/8 the angle is pi/4 + atan((lo - hi) / (lo + hi)); either way |u| <= tan(pi/8).
    const bool past_pi_8 = lo > hi * tan_pi_8;
    const double num = past_pi_8 ? lo - hi : lo;
    const double den = past_pi_8 ? lo + hi : hi;
    // (0, 0) reads as angle 0.
    const double u = num / (den > 0.0 ? den : 1.0);
    const double s = u * u;
    // atan(u) / u by its series in u^2, cut where the next term is below 3e-11 of the result;
    // evaluated in pairs of terms (Estrin's scheme) for a short dependency chain.
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double q0 = 1.0 - s * (1.0 / 3.0);
    const double q1 = 1.0 / 5.0 - s * (1.0 / 7.0);
    const double q2 = 1.0 / 9.0 - s * (1.0 / 11.0);
    const double q3 = 1.0 / 13.0 - s * (1.0 / 15.0);
    const double q4 = 1.0 / 17.0 - s * (1.0 / 19.0);
    const double q5 = 1.0 / 21.0 - s * (1.0 / 23.0);
    const double r0 = q0 + s2 * q1;
    const double r1 = q2 + s2 * q3;
    const double r2 = q4 + s2 * q5;
    const double p = r0 + s4 * (r1 + s4 * r2);
    double angle = u * p + (past_pi_8 ? pi_4 : 0.0);
    angle = steep ? pi_2 - angle : angle;
    angle = std::signbit(re) ? pi - angle : angle;
    return std::copysign(static_cast<float>(angle), im);
}

// The sine and cosine of x, for |x| < 1e6 (the plug-in's phases stay within about +-pi).
[[gnu::always_inline]] inline void sin_cos(float x, float& sine, float& cosine)
{
    constexpr double two_over_pi = 0.63661977236758134308;
    // pi/2 as a 33-bit head, so that k * head is exact, and the rest.
    constexpr double pi_2_head = 1.57079632673412561417e+00;
    constexpr double pi_2_tail = 6.07710050650619224932e-11;
    // Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to a whole number.
    constexpr double round_magic = 6755399441055744.0;
    const double xd = x;
    const double k = (xd * two_over_pi + round_magic) - round_magic;
    const double r = (xd - k * pi_2_head) - k * pi_2_tail;
    const double r2 = r * r;
    // Series of sin and cos on |r| <= pi/4, cut where the next term is below 1e-11, in pairs
    // of terms (Estrin's scheme) for a short dependency chain.
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double sp = ((-1.0 / 6.0) + r2 * (1.0 / 120.0)) +
                      r4 * (((-1.0 / 5040.0) + r2 * (1.0 / 362880.0)) + r4 * (-1.0 / 39916800.0));
    const double sin_r = r + r * r2 * sp;
    const double cp = ((-1.0 / 2.0) + r2 * (1.0 / 24.0)) +
                      r4 * ((-1.0 / 720.0) + r2 * (1.0 / 40320.0)) +
                      r8 * ((-1.0 / 3628800.0) + r2 * (1.0 / 479001600.0));
    const double cos_r = 1.0 + r2 * cp;
    // The quadrant k mod 4, as q = k - 4 round(k / 4) in -2 .. 2.
    const double q = k - 4.0 * ((k * 0.25 + round_magic) - round_magic);
    const double aq = std::fabs(q);
    const bool odd = aq == 1.0;
    const bool negate_sin = aq == 2.0 || q == -1.0;
    const bool negate_cos = aq == 2.0 || q == 1.0;
    const double s = odd ? cos_r : sin_r;
    const double c = odd ? sin_r : cos_r;
    sine = static_cast<float>(negate_sin ? -s : s);
    cosine = static_cast<float>(negate_cos ? -c : c);
}

} // namespace polar_math

} // namespace glossomber

#include "sine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace
{

using velthorine::fused_multiply_add;
using velthorine::sine;
using velthorine::sine_within_half_pi;

// Both builds of the sine: the portable one and the one with fused multiply-adds that the
// shaper's AVX2 loops use (here through the C library's fmaf, which rounds the same way).
struct Variant
{
    const char* name;
    float (*sine)(float);
};
const Variant VARIANTS[] = {{"portable", [](float x) { return sine<false>(x); }},
                            {"fused", [](float x) { return sine<true>(x); }}};

// Distance in units in the last place between two finite floats of the same sign region.
std::int64_t ulp_distance(float a, float b)
{
    const auto ordered = [](float f)
    {
        std::int32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    return std::abs(ordered(a) - ordered(b));
}

TEST(Sine, MatchesTheLibrary)
{
    // Far from zero the turn count can round to the neighbouring multiple of pi, which costs a
    // little more.
    const struct
    {
        float from;
        float to;
        float step;
        std::int64_t ulps;
    } sweeps[] = {
        {-0.001f, 0.001f, 1e-6f, 2},
        {-4.0f, 4.0f, 1e-4f, 2},
        {-300.0f, 300.0f, 0.0137f, 2},
        {-12000.0f, 12000.0f, 0.37f, 4},
    };
    for (const Variant& variant : VARIANTS)
    {
        SCOPED_TRACE(variant.name);
        for (const auto& sweep : sweeps)
        {
            for (float x = sweep.from; x <= sweep.to; x += sweep.step)
            {
                ASSERT_LE(ulp_distance(variant.sine(x), std::sin(x)), sweep.ulps) << x;
            }
        }
        // The polynomial's own range, the clamped arguments of the shaper's stages, densely:
        // about a million floats of (0, pi/2], from the smallest normal numbers up.
        constexpr std::uint32_t HALF_PI_BITS = 0x3fc90fdb;
        for (std::uint32_t bits = 0x00800000; bits <= HALF_PI_BITS; bits += 1061)
        {
            float x = 0.0f;
            std::memcpy(&x, &bits, sizeof x);
            ASSERT_LE(ulp_distance(variant.sine(x), std::sin(x)), 2) << x;
            ASSERT_LE(ulp_distance(variant.sine(-x), std::sin(-x)), 2) << -x;
        }
    }
}

TEST(Sine, ExactPoints)
{
    const struct
    {
        float x;
        float expected;
    } cases[] = {
        {1.5707964f, 1.0f}, {-1.5707964f, -1.0f}, {0.0f, 0.0f}, {3.1415927f, std::sin(3.1415927f)},
        {1e-30f, 1e-30f},
    };
    for (const Variant& variant : VARIANTS)
    {
        for (const auto& c : cases)
        {
            EXPECT_EQ(variant.sine(c.x), c.expected) << variant.name << ' ' << c.x;
        }
    }
}

TEST(Sine, NonFiniteAndHugeArguments)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const Variant& variant : VARIANTS)
    {
        SCOPED_TRACE(variant.name);
        EXPECT_TRUE(std::isnan(variant.sine(std::numeric_limits<float>::quiet_NaN())));
        EXPECT_TRUE(std::isnan(variant.sine(inf)));
        EXPECT_TRUE(std::isnan(variant.sine(-inf)));
        for (const float huge : {1e7f, 1e17f, -3e30f, 3.4e38f, -3.4e38f})
        {
            const float s = variant.sine(huge);
            EXPECT_GE(s, -1.0f) << huge;
            EXPECT_LE(s, 1.0f) << huge;
        }
    }
}

TEST(Sine, WithinHalfPiSkipsTheReduction)
{
    const Variant variants[] = {{"portable", [](float x) { return sine_within_half_pi<false>(x); }},
                                {"fused", [](float x) { return sine_within_half_pi<true>(x); }}};
    constexpr std::uint32_t HALF_PI_BITS = 0x3fc90fdb;
    for (std::size_t v = 0; v < std::size(variants); ++v)
    {
        SCOPED_TRACE(variants[v].name);
        EXPECT_EQ(variants[v].sine(1.5707964f), 1.0f);
        EXPECT_EQ(variants[v].sine(-1.5707964f), -1.0f);
        EXPECT_TRUE(std::isnan(variants[v].sine(std::numeric_limits<float>::quiet_NaN())));
        for (std::uint32_t bits = 0x00800000; bits <= HALF_PI_BITS; bits += 1061)
        {
            float x = 0.0f;
            std::memcpy(&x, &bits, sizeof x);
            for (const float signed_x : {x, -x})
            {
                const float s = variants[v].sine(signed_x);
                ASSERT_LE(ulp_distance(s, std::sin(signed_x)), 2) << signed_x;
                // Below pi/2 by more than rounding the full sine finds no turn and computes the
                // same.
                if (x < 1.5f)
                {
                    ASSERT_EQ(s, VARIANTS[v].sine(signed_x)) << signed_x;
                }
            }
        }
    }
}

TEST(Sine, FusedMultiplyAddRoundsTheExactProduct)
{
    // 1 + 2^-23 squared is 1 + 2^-22 + 2^-46; subtracting 1 + 2^-22 leaves only the part that a
    // separately rounded product loses.
    const float a = 1.0f + std::ldexp(1.0f, -23);
    const float c = -(1.0f + std::ldexp(1.0f, -22));
    EXPECT_EQ(fused_multiply_add(a, a, c), std::ldexp(1.0f, -46));
    EXPECT_EQ(fused_multiply_add(2.0f, 3.0f, 1.0f), 7.0f);
    EXPECT_EQ(fused_multiply_add<true>(a, a, c), std::ldexp(1.0f, -46));
    EXPECT_EQ(fused_multiply_add<true>(2.0f, 3.0f, 1.0f), 7.0f);
}

} // namespace

#include "compressor_bank/f32_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using quorvantilla::exp_f32;
using quorvantilla::ln_f32;
using quorvantilla::magnitude_f32;

// Distance in units in the last place between two finite floats of the same sign.
std::int64_t ulps_between(float a, float b)
{
    return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<std::int64_t>(std::bit_cast<std::int32_t>(b)));
}

// The polynomials are accurate to about one unit in the last place; the C library's functions
// to half of one.
constexpr std::int64_t MAX_ULPS = 2;
// Near ln(x) = 0 the result's ulp shrinks faster than the absolute error of the reduction.
constexpr double LN_ABS_TOLERANCE = 1e-7;

TEST(F32Math, LnMatchesTheLibraryOverTheLevelsInUse)
{
    // From the -100 dB floor up to far beyond any spectrum, every few ulps.
    std::int64_t worst = 0;
    for (float x = 1e-5f; x < 1e9f; x *= 1.00037f)
    {
        const float expected = std::log(x);
        const float got = ln_f32(x);
        if (std::abs(static_cast<double>(expected) - got) > LN_ABS_TOLERANCE)
        {
            worst = std::max(worst, ulps_between(got, expected));
        }
    }
    EXPECT_LE(worst, MAX_ULPS);
    EXPECT_EQ(ln_f32(1.0f), 0.0f);
}

TEST(F32Math, ExpMatchesTheLibraryFromUnderflowToOverflow)
{
    std::int64_t worst = 0;
    for (float x = -87.3f; x < 88.7f; x += 0.00731f)
    {
        worst = std::max(worst, ulps_between(exp_f32(x), std::exp(x)));
    }
    EXPECT_LE(worst, MAX_ULPS);
    EXPECT_EQ(exp_f32(0.0f), 1.0f) << "a gain of 0 dB changes nothing";
}

TEST(F32Math, LnAndExpAreWithinOneUlpOfTheCorrectlyRoundedResults)
{
    // Against the double-precision functions rounded to f32, which is the correctly rounded
    // result but for rare ties: the polynomials' evaluation order may move a result by one ulp,
    // never more.
    std::int64_t worst_ln = 0;
    for (float x = 1e-5f; x < 1e9f; x *= 1.00037f)
    {
        const double exact = std::log(static_cast<double>(x));
        if (std::abs(exact) > LN_ABS_TOLERANCE)
        {
            worst_ln = std::max(worst_ln, ulps_between(ln_f32(x), static_cast<float>(exact)));
        }
    }
    std::int64_t worst_exp = 0;
    for (float x = -87.3f; x < 88.7f; x += 0.00731f)
    {
        worst_exp =
            std::max(worst_exp, ulps_between(exp_f32(x),
                                             static_cast<float>(std::exp(static_cast<double>(x)))));
    }
    EXPECT_LE(worst_ln, 1);
    EXPECT_LE(worst_exp, 1);
}

TEST(F32Math, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float got;
        float expected;
    };
    const Case cases[] = {
        {"ln of infinity", ln_f32(inf), inf},
        {"exp of infinity", exp_f32(inf), inf},
        {"exp above the largest float", exp_f32(89.0f), inf},
        {"exp of minus infinity", exp_f32(-inf), 0.0f},
        {"exp below the smallest normal", exp_f32(-90.0f), 0.0f},
        {"magnitude of 3, 4", magnitude_f32(3.0f, 4.0f), 5.0f},
        {"magnitude of 0, 0", magnitude_f32(0.0f, 0.0f), 0.0f},
        {"magnitude beyond f32 squares", magnitude_f32(3e30f, -4e30f), 5e30f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
    EXPECT_TRUE(std::isnan(ln_f32(nan)));
    EXPECT_TRUE(std::isnan(ln_f32(-nan)));
    EXPECT_TRUE(std::isnan(exp_f32(nan)));
    EXPECT_TRUE(std::isnan(magnitude_f32(nan, 1.0f)));
}

TEST(F32Math, MagnitudeEqualsTheLibraryHypot)
{
    for (float re = -3.0f; re < 3.0f; re += 0.0173f)
    {
        for (float scale : {1e-12f, 1e-3f, 1.0f, 7e4f})
        {
            const float im = (re * 0.37f + 0.11f) * scale;
            ASSERT_EQ(magnitude_f32(re * scale, im), std::hypot(re * scale, im)) << re << " " << im;
        }
    }
}

} // namespace

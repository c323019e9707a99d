#include "polar_math.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace polar_math = glossomber::polar_math;

constexpr float MAX_FLOAT = std::numeric_limits<float>::max();
constexpr float MIN_NORMAL = std::numeric_limits<float>::min();
constexpr float MIN_SUBNORMAL = std::numeric_limits<float>::denorm_min();
constexpr float PI = std::numbers::pi_v<float>;

// The number of floats between a and b (0 when equal, also for +0 and -0); NaN counts as far.
std::int64_t ulps_apart(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
    {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Maps the floats onto integers in their order.
    const auto ordered = [](float x)
    {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(x));
        return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// A float with a random sign, mantissa and exponent over the whole finite range, subnormals
// included, so that every scale is covered as often as every other.
float random_float(std::mt19937& random)
{
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFFU);
    for (;;)
    {
        const float x = std::bit_cast<float>(bits(random));
        if (std::isfinite(x))
        {
            return x;
        }
    }
}

// Values on the edges that matter for a magnitude and a phase: signed zeros, subnormals, the
// smallest normals, huge values, and values around the fold points (1 and tan(pi/8)).
std::vector<float> edge_values()
{
    std::vector<float> positive = {0.0F,
                                   MIN_SUBNORMAL,
                                   3.0F * MIN_SUBNORMAL,
                                   MIN_NORMAL / 3.0F,
                                   MIN_NORMAL,
                                   1e-30F,
                                   1e-7F,
                                   0.41421356F,
                                   std::nextafter(0.41421356F, 0.0F),
                                   std::nextafter(0.41421356F, 1.0F),
                                   1.0F,
                                   std::nextafter(1.0F, 0.0F),
                                   std::nextafter(1.0F, 2.0F),
                                   2.5F,
                                   1e30F,
                                   MAX_FLOAT / 3.0F,
                                   MAX_FLOAT};
    std::vector<float> values;
    for (const float v : positive)
    {
        values.push_back(v);
        values.push_back(-v);
    }
    return values;
}

struct Worst
{
    std::int64_t ulps = 0;
    float re = 0.0F;
    float im = 0.0F;

    void note(std::int64_t apart, float x, float y)
    {
        if (apart > ulps)
        {
            ulps = apart;
            re = x;
            im = y;
        }
    }
};

TEST(PolarMath, MagnitudeIsTheCorrectlyRoundedHypotOverTheWholeFloatRange)
{
    // The double square root of the exact double sum of squares, rounded once, is also what the
    // C library's hypotf gives.
    Worst against_library;
    const auto check = [&](float re, float im)
    {
        const float actual = polar_math::magnitude(re, im);
        against_library.note(ulps_apart(actual, std::hypot(re, im)), re, im);
        const long double exact =
            std::sqrt(static_cast<long double>(re) * re + static_cast<long double>(im) * im);
        ASSERT_LE(ulps_apart(actual, static_cast<float>(exact)), 1) << re << ", " << im;
    };
    const std::vector<float> edges = edge_values();
    for (const float re : edges)
    {
        for (const float im : edges)
        {
            check(re, im);
        }
    }
    std::mt19937 random(5);
    for (int n = 0; n < 1000000; ++n)
    {
        check(random_float(random), random_float(random));
    }
    EXPECT_LE(against_library.ulps, 1) << against_library.re << ", " << against_library.im;
    EXPECT_EQ(polar_math::magnitude(-0.0F, 0.0F), 0.0F);
    EXPECT_EQ(polar_math::magnitude(MAX_FLOAT, MAX_FLOAT), std::hypot(MAX_FLOAT, MAX_FLOAT));
}

TEST(PolarMath, PhaseKeepsTheLibrarySignsOnTheAxesAndAtTheWrap)
{
    struct Case
    {
        float re;
        float im;
        float expected;
    };
    const Case cases[] = {
        {0.0F, 0.0F, 0.0F},
        {0.0F, -0.0F, -0.0F},
        {-0.0F, 0.0F, PI},
        {-0.0F, -0.0F, -PI},
        {-1.0F, 0.0F, PI},
        {-1.0F, -0.0F, -PI},
        {-MAX_FLOAT, MIN_SUBNORMAL, PI},
        {-MAX_FLOAT, -MIN_SUBNORMAL, -PI},
        {1.0F, -0.0F, -0.0F},
        {MIN_SUBNORMAL, 0.0F, 0.0F},
        {0.0F, MIN_SUBNORMAL, PI / 2.0F},
        {-0.0F, -3.0F, -PI / 2.0F},
        {1.0F, 1.0F, PI / 4.0F},
        {-2.0F, -2.0F, -3.0F * PI / 4.0F},
        {MAX_FLOAT, -MAX_FLOAT, -PI / 4.0F},
    };
    for (const Case& c : cases)
    {
        const float actual = polar_math::phase(c.re, c.im);
        EXPECT_EQ(actual, c.expected) << c.re << ", " << c.im;
        EXPECT_EQ(std::signbit(actual), std::signbit(c.expected)) << c.re << ", " << c.im;
        EXPECT_EQ(actual, std::atan2(c.im, c.re)) << c.re << ", " << c.im;
    }
}

TEST(PolarMath, PhaseIsWithinOneUlpOfTheLibraryOverTheWholeFloatRange)
{
    Worst against_library;
    Worst against_double;
    std::int64_t differing = 0;
    std::int64_t library_differing = 0;
    std::int64_t total = 0;
    const auto check = [&](float re, float im)
    {
        const float actual = polar_math::phase(re, im);
        const float library = std::atan2(im, re);
        const std::int64_t apart = ulps_apart(actual, library);
        against_library.note(apart, re, im);
        const std::int64_t double_apart = ulps_apart(
            actual,
            static_cast<float>(std::atan2(static_cast<double>(im), static_cast<double>(re))));
        against_double.note(double_apart, re, im);
        // The sign decides which way the unwrapped phases are mixed: it must always agree.
        ASSERT_EQ(std::signbit(actual), std::signbit(library)) << re << ", " << im;
        differing += double_apart != 0 ? 1 : 0;
        library_differing += apart != 0 ? 1 : 0;
        ++total;
    };
    const std::vector<float> edges = edge_values();
    for (const float re : edges)
    {
        for (const float im : edges)
        {
            check(re, im);
        }
    }
    std::mt19937 random(7);
    for (int n = 0; n < 1000000; ++n)
    {
        check(random_float(random), random_float(random));
    }
    // Spectra's bins at every angle, with a fine step around the axes and the diagonals.
    std::uniform_real_distribution<float> angle(-PI, PI);
    std::uniform_real_distribution<float> offset(-1e-3F, 1e-3F);
    for (int n = 0; n < 1000000; ++n)
    {
        const float a =
            n % 2 == 0 ? angle(random) : static_cast<float>(n % 8 - 4) * PI / 4.0F + offset(random);
        const float radius = std::ldexp(1.0F, n % 200 - 100);
        check(radius * std::cos(a), radius * std::sin(a));
    }
    EXPECT_LE(against_library.ulps, 1) << against_library.re << ", " << against_library.im;
    EXPECT_LE(against_double.ulps, 1) << against_double.re << ", " << against_double.im;
    // Nearly always the correctly rounded result (the library's atan2f is not, in about one case
    // in seven).
    EXPECT_LT(differing, total / 100000);
    RecordProperty("differing_from_library", std::to_string(library_differing));
}

TEST(PolarMath, SineAndCosineAreWithinOneUlpOfTheLibrary)
{
    Worst against_library;
    Worst against_double;
    std::int64_t differing = 0;
    std::int64_t library_differing = 0;
    std::int64_t total = 0;
    const auto check = [&](float x)
    {
        float sine = 0.0F;
        float cosine = 0.0F;
        polar_math::sin_cos(x, sine, cosine);
        // Against the library's single-precision functions and the correctly rounded values.
        const std::int64_t sine_apart = ulps_apart(sine, std::sin(x));
        const std::int64_t cosine_apart = ulps_apart(cosine, std::cos(x));
        against_library.note(std::max(sine_apart, cosine_apart), x, 0.0F);
        const auto xd = static_cast<double>(x);
        const float rounded_sine = static_cast<float>(std::sin(xd));
        const float rounded_cosine = static_cast<float>(std::cos(xd));
        against_double.note(
            std::max(ulps_apart(sine, rounded_sine), ulps_apart(cosine, rounded_cosine)), x, 0.0F);
        library_differing += (sine_apart != 0 ? 1 : 0) + (cosine_apart != 0 ? 1 : 0);
        differing += (sine != rounded_sine ? 1 : 0) + (cosine != rounded_cosine ? 1 : 0);
        total += 2;
    };
    // The phases that occur: mixes of two phases in [-pi, pi], so a little past +-pi. Every
    // 389th float of that range, and each float around the quadrant edges.
    const float limit = 3.1416F;
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(limit); bits += 389)
    {
        const float x = std::bit_cast<float>(bits);
        check(x);
        check(-x);
    }
    for (const float edge : {0.0F, PI / 4.0F, PI / 2.0F, 3.0F * PI / 4.0F, PI})
    {
        float x = edge;
        float y = edge;
        for (int n = 0; n < 1000; ++n)
        {
            check(x);
            check(-x);
            check(y);
            check(-y);
            x = std::nextafter(x, 4.0F);
            y = std::nextafter(y, -4.0F);
        }
    }
    // Beyond: the functions hold far past the range in use.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> wide(-1e5F, 1e5F);
    for (int n = 0; n < 1000000; ++n)
    {
        check(wide(random));
    }
    EXPECT_LE(against_library.ulps, 1) << against_library.re;
    EXPECT_LE(against_double.ulps, 1) << against_double.re;
    EXPECT_LT(differing, total / 100000);
    RecordProperty("differing_from_library", std::to_string(library_differing));

    float sine = 1.0F;
    float cosine = 0.0F;
    polar_math::sin_cos(0.0F, sine, cosine);
    EXPECT_EQ(sine, 0.0F);
    EXPECT_EQ(cosine, 1.0F);
}

} // namespace

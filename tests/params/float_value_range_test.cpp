/*
 * Tests FloatValueRange, which maps plain float values to and from the unit interval [0, 1]. The
 * cases cover round trips through proportional, curved, centred and flipped ranges, clamping and
 * NaN input, single-point ranges, snapping to a step, and stepping with or without a step size.
 * They also check that malformed ranges can be built but raise FatalError as soon as they are
 * used. Two skew helpers are checked as well: one turns an exponent into a power of two, the other
 * gives a factor that puts the gain at the dB midpoint at unit 0.5. The test that silences the
 * panic hook restores it with nullptr at its end.
 */
#include "params/float_value_range.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{

using vorn::params::FloatValueRange;

// The curves go through powf; a few ulps of the unit range are expected.
constexpr float curve_tolerance = 1e-5f;
// Plain values of wide ranges (up to 20000) carry a correspondingly larger error.
constexpr float relative_tolerance = 1e-5f;

// Replaces the panic hook with one that ignores its message and location, so the fatal-path test
// can expect FatalError without the hook acting; the caller resets it with set_panic_hook(nullptr)
// afterwards.
void silence_panic_hook()
{
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
}

// One row of the round-trip table: plain and unit must map to each other in both directions
// through range.
struct MapCase
{
    const char* name;
    FloatValueRange range;
    float plain;
    float unit;
};

// The expected units fit unit = (plain / span) ^ factor for curved ranges. Factor 0.5 maps 25 of
// 0..100 to sqrt(0.25) = 0.5, and factor 2 maps 50 to 0.5^2 = 0.25. Proportional -20..20 puts 10
// at (10 + 20) / 40 = 0.75. Flipping turns 0.25 into 0.75, and flipping twice gives 0.25 back.
// Centred curves put their centre at 0.5 whatever the factor; with factor 1, 60 of 20..100 lies
// halfway through the upper half, so it maps to 0.75.
std::vector<MapCase> mapping_cases()
{
    const FloatValueRange proportional = FloatValueRange::proportional(0.0f, 10.0f);
    const FloatValueRange curved = FloatValueRange::curved(0.0f, 100.0f, 0.5f);
    return {
        {"proportional low", proportional, 0.0f, 0.0f},
        {"proportional mid", proportional, 2.5f, 0.25f},
        {"proportional high", proportional, 10.0f, 1.0f},
        {"proportional offset", FloatValueRange::proportional(-20.0f, 20.0f), 10.0f, 0.75f},
        {"curved 0.5", curved, 25.0f, 0.5f},
        {"curved end", curved, 100.0f, 1.0f},
        {"curved 2", FloatValueRange::curved(0.0f, 100.0f, 2.0f), 50.0f, 0.25f},
        {"centred at its centre", FloatValueRange::centred_curve(20.0f, 20000.0f, 0.3f, 1000.0f),
         1000.0f, 0.5f},
        {"centred, other factor", FloatValueRange::centred_curve(20.0f, 20000.0f, 2.0f, 1000.0f),
         1000.0f, 0.5f},
        {"centred low end", FloatValueRange::centred_curve(20.0f, 20000.0f, 0.3f, 1000.0f), 20.0f,
         0.0f},
        {"centred high end", FloatValueRange::centred_curve(20.0f, 20000.0f, 0.3f, 1000.0f),
         20000.0f, 1.0f},
        {"centred linear halves",
         // Factor 1: each half is linear, so a quarter of the way to the centre is unit 0.125.
         FloatValueRange::centred_curve(0.0f, 100.0f, 1.0f, 20.0f), 5.0f, 0.125f},
        {"centred linear upper half", FloatValueRange::centred_curve(0.0f, 100.0f, 1.0f, 20.0f),
         60.0f, 0.75f},
        {"flipped", FloatValueRange::flipped(proportional), 2.5f, 0.75f},
        {"flipped twice", FloatValueRange::flipped(FloatValueRange::flipped(proportional)), 2.5f,
         0.25f},
        {"flipped curve", FloatValueRange::flipped(curved), 25.0f, 0.5f},
        {"flipped curve end", FloatValueRange::flipped(curved), 100.0f, 0.0f},
    };
}

// The backward tolerance grows with the plain magnitude: plain 20000 allows 20000 × 1e-5 = 0.2,
// while values near zero keep the 1e-5 floor.
TEST(FloatValueRange, MapsBothWays)
{
    for (const MapCase& c : mapping_cases())
    {
        EXPECT_NEAR(c.range.map_to_unit(c.plain), c.unit, curve_tolerance) << c.name;
        EXPECT_NEAR(c.range.map_from_unit(c.unit), c.plain,
                    std::max(curve_tolerance, std::fabs(c.plain) * relative_tolerance))
            << c.name;
    }
}

// Out-of-range input clamps to the ends in both directions, while a NaN plain value comes back as
// NaN instead of being clamped. On the flipped range, unit -1 clamps to 0, which shows the maximum
// 20, and plain 1000 lands at unit 0.
TEST(FloatValueRange, ClampsBothWays)
{
    const FloatValueRange range = FloatValueRange::proportional(10.0f, 20.0f);
    EXPECT_EQ(range.map_to_unit(-100.0f), 0.0f);
    EXPECT_EQ(range.map_to_unit(100.0f), 1.0f);
    EXPECT_EQ(range.map_from_unit(-1.0f), 10.0f);
    EXPECT_EQ(range.map_from_unit(2.0f), 20.0f);
    EXPECT_TRUE(std::isnan(range.map_to_unit(std::numeric_limits<float>::quiet_NaN())));

    const FloatValueRange flipped = FloatValueRange::flipped(range);
    EXPECT_EQ(flipped.map_from_unit(-1.0f), 20.0f);
    EXPECT_EQ(flipped.map_from_unit(2.0f), 10.0f);
    EXPECT_EQ(flipped.map_to_unit(1000.0f), 0.0f);
}

// With min equal to max there is no span to divide by, so any plain value is expected to map to
// unit 0 and any unit back to the single value.
TEST(FloatValueRange, SinglePointRangeMapsToZero)
{
    const FloatValueRange range = FloatValueRange::proportional(5.0f, 5.0f);
    EXPECT_EQ(range.map_to_unit(5.0f), 0.0f);
    EXPECT_EQ(range.map_from_unit(0.7f), 5.0f);
}

// Each flip wraps the range it is given. flip_count counts the wrappers, innermost unwraps them
// down to the Curved range, and min and max report that range's bounds 1 and 3 unswapped.
TEST(FloatValueRange, InnermostBoundsAndFlips)
{
    const FloatValueRange range =
        FloatValueRange::flipped(FloatValueRange::flipped(FloatValueRange::curved(1, 3, 2)));
    EXPECT_EQ(range.flip_count(), 2u);
    EXPECT_EQ(range.innermost().kind(), FloatValueRange::Kind::Curved);
    EXPECT_EQ(range.min(), 1.0f);
    EXPECT_EQ(range.max(), 3.0f);
}

struct SnapCase
{
    float plain;
    float step;
    float expected;
};

// Snapping rounds half away from zero (0.25 by 0.5 gives 0.5, -0.25 gives -0.5) and then clamps.
// For example, 11 by 4 is 2.75 steps, which rounds to 3 steps = 12 and clamps to 10; -30 clamps to
// -10. The range is flipped, yet the expected values equal plain-space rounding.
TEST(FloatValueRange, SnapsHalfAwayFromZeroWithinTheRange)
{
    const FloatValueRange range = FloatValueRange::flipped(FloatValueRange::proportional(-10, 10));
    const std::vector<SnapCase> cases{
        {3.14159f, 0.1f, 3.1f}, {0.25f, 0.5f, 0.5f},  {-0.25f, 0.5f, -0.5f},
        {9.9f, 4.0f, 8.0f},     {11.0f, 4.0f, 10.0f}, {-30.0f, 1.0f, -10.0f},
    };
    for (const SnapCase& c : cases)
    {
        EXPECT_FLOAT_EQ(range.snap(c.plain, c.step), c.expected) << c.plain << " by " << c.step;
    }
}

TEST(FloatValueRange, InvalidRangesAreFatalWhenUsed)
{
    silence_panic_hook();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Bounds given in reverse order and NaN bounds are invalid, and wrapping an invalid range in a
    // flip is invalid too. Building them does not throw; each of the four operations below must.
    const std::vector<FloatValueRange> invalid{
        FloatValueRange::proportional(1.0f, 0.0f),
        FloatValueRange::curved(nan, 1.0f, 1.0f),
        FloatValueRange::centred_curve(0.0f, nan, 1.0f, 0.5f),
        FloatValueRange::flipped(FloatValueRange::proportional(2.0f, -2.0f)),
    };
    for (const FloatValueRange& range : invalid)
    {
        EXPECT_THROW(static_cast<void>(range.map_to_unit(0.5f)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.map_from_unit(0.5f)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.snap(0.5f, 0.1f)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.step_plain(0.5f, true, false, std::nullopt)),
                     vorn::FatalError);
    }
    // Restores the default panic hook so later tests are not silenced.
    vorn::set_panic_hook(nullptr);
}

// step holds nullopt for a move in unit space; up picks the direction and finer the smaller move.
struct StepCase
{
    const char* name;
    FloatValueRange range;
    std::optional<float> step;
    float plain;
    bool up;
    bool finer;
    float expected;
};

// Without a step, a coarse move on 0..100 is 2 (50 to 52), a finer one 0.5, and results clamp at
// the ends. With step 5, which is larger than the coarse move of 2, the value moves one whole
// step. With step 0.5, the coarse move is snapped to the step and stays at 52. A flipped range
// reverses which way up and down go.
TEST(FloatValueRange, StepsInUnitSpaceOrByTheStep)
{
    const FloatValueRange hundred = FloatValueRange::proportional(0.0f, 100.0f);
    const FloatValueRange flipped = FloatValueRange::flipped(hundred);
    const std::vector<StepCase> cases{
        {"coarse up", hundred, std::nullopt, 50.0f, true, false, 52.0f},
        {"coarse down", hundred, std::nullopt, 50.0f, false, false, 48.0f},
        {"finer up", hundred, std::nullopt, 50.0f, true, true, 50.5f},
        {"clamped at the top", hundred, std::nullopt, 99.0f, true, false, 100.0f},
        {"clamped at the bottom", hundred, std::nullopt, 1.0f, false, false, 0.0f},
        {"flipped reverses", flipped, std::nullopt, 50.0f, true, false, 48.0f},
        {"flipped down goes up", flipped, std::nullopt, 50.0f, false, false, 52.0f},
        {"step larger than the delta moves one step", hundred, 5.0f, 50.0f, true, false, 55.0f},
        {"step larger than the delta, down", hundred, 5.0f, 50.0f, false, false, 45.0f},
        {"small step snaps the unit move", hundred, 0.5f, 50.0f, true, false, 52.0f},
        {"flipped step", flipped, 5.0f, 50.0f, true, false, 45.0f},
        {"step clamped", hundred, 5.0f, 98.0f, true, false, 100.0f},
    };
    for (const StepCase& c : cases)
    {
        EXPECT_NEAR(c.range.step_plain(c.plain, c.up, c.finer, c.step), c.expected, 1e-4f)
            << c.name;
    }
}

// skew_from_exponent(e) is 2^e: 0 gives 1, 1 gives 2, -2 gives 0.25.
TEST(Skew, FromExponentIsAPowerOfTwo)
{
    EXPECT_EQ(vorn::params::skew_from_exponent(0.0f), 1.0f);
    EXPECT_EQ(vorn::params::skew_from_exponent(1.0f), 2.0f);
    EXPECT_EQ(vorn::params::skew_from_exponent(-2.0f), 0.25f);
}

// For each dB span, the gain at the dB midpoint (for example -15 dB for -30..0) must land at unit
// 0.5 on a curved gain range built with the computed factor.
TEST(Skew, DbCentrePutsTheMidpointGainAtHalf)
{
    // Levels at or below -100 dB become gain 0, so the -100..0 span starts its range at silence.
    const auto gain = [](float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; };
    const std::vector<std::pair<float, float>> spans{
        {-30.0f, 0.0f}, {-60.0f, 12.0f}, {-100.0f, 0.0f}, {-24.0f, 24.0f}};
    for (const auto& [min_db, max_db] : spans)
    {
        const float factor = vorn::params::skew_for_db_centre(min_db, max_db);
        const FloatValueRange range = FloatValueRange::curved(gain(min_db), gain(max_db), factor);
        EXPECT_NEAR(range.map_to_unit(gain((min_db + max_db) / 2.0f)), 0.5f, curve_tolerance)
            << min_db << ".." << max_db;
    }
}

} // namespace

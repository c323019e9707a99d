/*
 * Tests IntValueRange, the int32 counterpart that maps plain integers to [0, 1]. Mapping to unit
 * must not overflow even across the whole int32 span. Mapping from unit rounds halves away from
 * zero and clamps. Steps follow the direction shown on flipped ranges, and reversed bounds are
 * fatal when used.
 */
#include "params/int_value_range.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using vorn::params::IntValueRange;

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

struct ToUnitCase
{
    const char* name;
    IntValueRange range;
    std::int32_t plain;
    float unit;
};

// In "far below" and "far above" the plain value lies about 2^32 from the range. The full range
// spans int_max - int_min = 2^32 - 1, which does not fit in int32, so these cases pass only if the
// differences are formed without int32 overflow. Flipped 0..10 maps 2 to 1 - 0.2 = 0.8.
TEST(IntValueRange, MapsToUnitWithoutOverflow)
{
    const IntValueRange ten = IntValueRange::proportional(0, 10);
    const IntValueRange full = IntValueRange::proportional(int_min, int_max);
    const std::vector<ToUnitCase> cases{
        {"low", ten, 0, 0.0f},
        {"mid", ten, 5, 0.5f},
        {"high", ten, 10, 1.0f},
        {"below", ten, -3, 0.0f},
        {"above", ten, 11, 1.0f},
        {"far below", IntValueRange::proportional(int_max - 1, int_max), int_min, 0.0f},
        {"far above", IntValueRange::proportional(int_min, int_min + 1), int_max, 1.0f},
        {"whole range low", full, int_min, 0.0f},
        {"whole range high", full, int_max, 1.0f},
        {"flipped", IntValueRange::flipped(ten), 2, 0.8f},
        {"flipped above", IntValueRange::flipped(ten), 20, 0.0f},
        {"single value", IntValueRange::proportional(3, 3), 3, 0.0f},
    };
    for (const ToUnitCase& c : cases)
    {
        EXPECT_FLOAT_EQ(c.range.map_to_unit(c.plain), c.unit) << c.name;
    }
}

struct FromUnitCase
{
    const char* name;
    IntValueRange range;
    float unit;
    std::int32_t plain;
};

// 0.14 × 10 = 1.4 rounds to 1, and 0.25 × 10 = 2.5 rounds to 3, not to the even 2. NaN maps to the
// bottom, 0, and -5..5 puts unit 0.5 at 0. The whole-range case must reach int_max exactly at unit
// 1.
TEST(IntValueRange, MapsFromUnitRoundingHalvesAway)
{
    const IntValueRange ten = IntValueRange::proportional(0, 10);
    const std::vector<FromUnitCase> cases{
        {"low", ten, 0.0f, 0},
        {"rounds down", ten, 0.14f, 1},
        {"half rounds up", ten, 0.25f, 3},
        {"high", ten, 1.0f, 10},
        {"clamped low", ten, -1.0f, 0},
        {"clamped high", ten, 5.0f, 10},
        {"NaN", ten, std::numeric_limits<float>::quiet_NaN(), 0},
        {"offset range", IntValueRange::proportional(-5, 5), 0.5f, 0},
        {"flipped", IntValueRange::flipped(ten), 0.8f, 2},
        {"flipped twice", IntValueRange::flipped(IntValueRange::flipped(ten)), 0.8f, 8},
        {"whole range", IntValueRange::proportional(int_min, int_max), 1.0f, int_max},
    };
    for (const FromUnitCase& c : cases)
    {
        EXPECT_EQ(c.range.map_from_unit(c.unit), c.plain) << c.name;
    }
}

// step_up moves toward what unit 1 shows. On the flipped range that is the lower plain value (5 to
// 4), and plain 0, the flipped top, stays 0. Flipping twice restores upward steps, and stepping up
// from int_max must not overflow.
TEST(IntValueRange, StepsInTheDisplayedDirection)
{
    const IntValueRange ten = IntValueRange::proportional(0, 10);
    const IntValueRange flipped = IntValueRange::flipped(ten);
    EXPECT_EQ(ten.step_up(10), 10);
    EXPECT_EQ(ten.step_up(4), 5);
    EXPECT_EQ(ten.step_down(0), 0);
    EXPECT_EQ(ten.step_down(4), 3);
    EXPECT_EQ(flipped.step_up(5), 4);
    EXPECT_EQ(flipped.step_down(5), 6);
    EXPECT_EQ(flipped.step_up(0), 0);
    EXPECT_EQ(IntValueRange::flipped(flipped).step_up(5), 6);
    EXPECT_EQ(IntValueRange::proportional(int_min, int_max).step_up(int_max), int_max);
}

// A reversed range and its flip raise FatalError from every call, min() included; the hook is
// silenced meanwhile and restored afterwards.
TEST(IntValueRange, InvalidRangesAreFatalWhenUsed)
{
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    const IntValueRange reversed = IntValueRange::proportional(10, 0);
    const IntValueRange flipped = IntValueRange::flipped(reversed);
    for (const IntValueRange& range : {reversed, flipped})
    {
        EXPECT_THROW(static_cast<void>(range.map_to_unit(1)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.map_from_unit(0.5f)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.step_up(1)), vorn::FatalError);
        EXPECT_THROW(static_cast<void>(range.min()), vorn::FatalError);
    }
    vorn::set_panic_hook(nullptr);
}

} // namespace

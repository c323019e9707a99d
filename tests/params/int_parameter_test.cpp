/*
 * Tests IntParameter, an integer parameter over an IntValueRange. It checks setting by unit value,
 * plain value and modulation offset together with the change callback, then text output and
 * parsing with a unit or a custom formatter, and finally stepping on plain and flipped ranges.
 * voices() builds the shared 0..10 fixture with default 4 and unit " v".
 */
#include "params/int_parameter.hpp"

#include "formatters/power_of_two_formatters.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::params::IntParameter;
using vorn::params::IntValueRange;

IntParameter voices()
{
    return IntParameter("Voices", 4, IntValueRange::proportional(0, 10)).with_unit(" v");
}

// set_unit rounds 0.66 to index 7 and stores 0.7, so 0.71 rounds to the same index and returns
// false. Offset 0.5 lifts 0.7 to 1.2, which clamps to 10, while raw_value keeps 7. The callback
// fires on each change of the effective value: 7, 10, 7 when the offset returns to 0, then -3.
TEST(IntParameter, SettingSchemeWithModulation)
{
    std::vector<std::int32_t> seen;
    IntParameter parameter =
        voices().with_on_change([&seen](std::int32_t value) { seen.push_back(value); });
    EXPECT_EQ(parameter.value(), 4);
    EXPECT_FLOAT_EQ(parameter.unit_value(), 0.4f);

    // A unit value rounds to an index and stores that index's own unit value.
    EXPECT_TRUE(parameter.set_unit(0.66f));
    EXPECT_EQ(parameter.value(), 7);
    EXPECT_FLOAT_EQ(parameter.raw_unit_value(), 0.7f);
    EXPECT_FALSE(parameter.set_unit(0.71f));

    EXPECT_TRUE(parameter.set_offset(0.5f));
    EXPECT_EQ(parameter.value(), 10);
    EXPECT_EQ(parameter.raw_value(), 7);
    EXPECT_FLOAT_EQ(parameter.unit_value(), 1.0f);

    // Outside the range, set_plain keeps the value as given.
    EXPECT_TRUE(parameter.set_offset(0.0f));
    EXPECT_TRUE(parameter.set_plain(-3));
    EXPECT_EQ(parameter.value(), -3);
    EXPECT_EQ(parameter.unit_value(), 0.0f);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{7, 10, 7, -3}));
}

// Parsing trims spaces, takes the unit once or repeated after a space, accepts a plus sign, and
// clamps in-range integers (-4 gives 0, 99 gives 1). Fractions, a unit glued to the number, empty
// text, numbers beyond int32 and "nan" give nullopt.
TEST(IntParameter, TextAndParsing)
{
    const IntParameter parameter = voices();
    EXPECT_EQ(parameter.unit_to_text(false, 0.5f), "5");
    EXPECT_EQ(parameter.unit_to_text(true, 0.5f), "5 v");

    const std::vector<std::pair<const char*, std::optional<float>>> cases{
        {"5", 0.5f},           {" 5 v ", 0.5f},
        {"5 v v", 0.5f},       {"+2", 0.2f},
        {"-4", 0.0f},          {"99", 1.0f},
        {"5.0", std::nullopt}, {"5v", std::nullopt},
        {"", std::nullopt},    {"99999999999", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(parameter.text_to_unit(text), expected) << "\"" << text << "\"";
    }
}

// The power-of-two formatter shows index 11 as 2048 = 2^11, and the parser reads "4096" as index
// 12; decimal text is rejected.
TEST(IntParameter, FormatterAndParser)
{
    const IntParameter size = IntParameter("Window", 11, IntValueRange::proportional(6, 15))
                                  .with_value_to_text(vorn::formatters::power_of_two_formatter())
                                  .with_text_to_value(vorn::formatters::power_of_two_parser());
    EXPECT_EQ(size.unit_to_text(false, size.default_unit_value()), "2048");
    EXPECT_EQ(size.text_to_unit(" 4096 "), size.plain_to_unit(12));
    EXPECT_EQ(size.text_to_unit("4096.0"), std::nullopt);
}

// Steps clamp at the range ends. On a flipped range a step up lowers the plain value (5 to 4), and
// the unit step agrees with it.
TEST(IntParameter, Steps)
{
    const IntParameter parameter = voices();
    EXPECT_EQ(parameter.plain_step_up(10), 10);
    EXPECT_EQ(parameter.plain_step_down(0), 0);
    EXPECT_FLOAT_EQ(parameter.unit_step_up(0.5f), 0.6f);

    const IntParameter flipped =
        IntParameter("Flipped", 5, IntValueRange::flipped(IntValueRange::proportional(0, 10)));
    EXPECT_EQ(flipped.plain_step_up(5), 4);
    EXPECT_FLOAT_EQ(flipped.unit_step_up(flipped.plain_to_unit(5)), flipped.plain_to_unit(4));
}

} // namespace

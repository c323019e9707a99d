/*
 * Checks FloatParameter on a 0 to 100 % "Mix" range and a few others: defaults, step snapping,
 * modulation offsets against the raw host value, change callbacks, smoother restarts, display
 * text, parsing, stepping, and builders that return changed copies.
 */
#include "params/float_parameter.hpp"

#include "formatters/gain_db_formatters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

FloatParameter percent_parameter()
{
    // On this proportional range the default of 50 sits at unit 0.5.
    return FloatParameter("Mix", 50.0f, FloatValueRange::proportional(0.0f, 100.0f)).with_unit("%");
}

TEST(FloatParameter, StartsAtItsDefault)
{
    const FloatParameter parameter = percent_parameter();
    EXPECT_EQ(parameter.value(), 50.0f);
    EXPECT_EQ(parameter.raw_value(), 50.0f);
    EXPECT_EQ(parameter.unit_value(), 0.5f);
    EXPECT_EQ(parameter.raw_unit_value(), 0.5f);
    EXPECT_EQ(parameter.mod_offset(), 0.0f);
    EXPECT_EQ(parameter.default_unit_value(), 0.5f);
    // The smoother starts at 0, not at the default, until restart_smoother is called.
    EXPECT_EQ(parameter.smoother().current(), 0.0f);
    EXPECT_EQ(parameter.smoother().steps_left(), 0);
}

TEST(FloatParameter, StepSnapsSetUnitAndStoresTheSnappedUnit)
{
    FloatParameter parameter =
        FloatParameter("Pi", 0.0f, FloatValueRange::proportional(0.0f, 10.0f)).with_step(0.1f);
    // Unit 0.314159 on 0 to 10 is 3.14159, which snaps to 3.1; the stored unit value is that of
    // 3.1, not the input.
    EXPECT_TRUE(parameter.set_unit(0.314159f));
    EXPECT_FLOAT_EQ(parameter.value(), 3.1f);
    EXPECT_FLOAT_EQ(parameter.raw_value(), 3.1f);
    EXPECT_FLOAT_EQ(parameter.unit_value(), parameter.range().map_to_unit(parameter.value()));
    EXPECT_FLOAT_EQ(parameter.raw_unit_value(), parameter.unit_value());
    EXPECT_EQ(parameter.unit_to_text(false, parameter.unit_value()), "3.1");
}

TEST(FloatParameter, SetPlainStoresTheValueAsGiven)
{
    FloatParameter parameter = percent_parameter();
    // 150 lies beyond the range and is stored as it is, while its unit value clamps to 1;
    // set_plain does not snap either, so 33.3 stays 33.3.
    EXPECT_TRUE(parameter.set_plain(150.0f));
    EXPECT_EQ(parameter.value(), 150.0f);
    EXPECT_EQ(parameter.raw_value(), 150.0f);
    EXPECT_EQ(parameter.unit_value(), 1.0f);
    EXPECT_EQ(parameter.raw_unit_value(), 1.0f);

    FloatParameter stepped = percent_parameter().with_step(10.0f);
    EXPECT_TRUE(stepped.set_plain(33.3f));
    EXPECT_EQ(stepped.value(), 33.3f);
}

struct ModulationCase
{
    const char* name;
    float raw_unit;
    float offset;
    float expected_unit;
    float expected_value;
};

TEST(FloatParameter, ModulationOffsetsTheUnitValue)
{
    // The modulated unit value is the raw unit plus the offset, clamped to [0, 1]: 0.75 + 0.5
    // gives 1, which is 100. The raw values stay as the host set them.
    const std::vector<ModulationCase> cases{
        {"clamped at the top", 0.75f, 0.5f, 1.0f, 100.0f},
        {"clamped at the bottom", 0.25f, -0.5f, 0.0f, 0.0f},
        {"inside", 0.25f, 0.25f, 0.5f, 50.0f},
        {"none", 0.25f, 0.0f, 0.25f, 25.0f},
    };
    for (const ModulationCase& c : cases)
    {
        FloatParameter parameter = percent_parameter();
        parameter.set_unit(c.raw_unit);
        parameter.set_offset(c.offset);
        EXPECT_FLOAT_EQ(parameter.unit_value(), c.expected_unit) << c.name;
        EXPECT_FLOAT_EQ(parameter.value(), c.expected_value) << c.name;
        EXPECT_FLOAT_EQ(parameter.raw_unit_value(), c.raw_unit) << c.name;
        EXPECT_FLOAT_EQ(parameter.raw_value(), c.raw_unit * 100.0f) << c.name;
        EXPECT_EQ(parameter.mod_offset(), c.offset) << c.name;
    }
}

TEST(FloatParameter, ModulatedValueIsSnappedToTheStep)
{
    // 20 gives unit 0.2, and adding 0.123 gives 0.323, which is 32.3; the value snaps to 30 while
    // unit_value keeps the unsnapped 0.323.
    FloatParameter parameter = percent_parameter().with_step(10.0f);
    parameter.set_plain(20.0f);
    parameter.set_offset(0.123f);
    EXPECT_EQ(parameter.value(), 30.0f);
    EXPECT_FLOAT_EQ(parameter.unit_value(), 0.323f);
}

TEST(FloatParameter, ChangeCallbackRunsOncePerChange)
{
    std::vector<float> seen;
    FloatParameter parameter =
        percent_parameter().with_on_change([&seen](float value) { seen.push_back(value); });
    // The trace is 70 from set_plain, 20 from unit 0.2, then 70 from 0.2 + 0.5; each repeated call
    // returns false and adds nothing.
    EXPECT_TRUE(parameter.set_plain(70.0f));
    EXPECT_FALSE(parameter.set_plain(70.0f));
    EXPECT_TRUE(parameter.set_unit(0.2f));
    EXPECT_FALSE(parameter.set_unit(0.2f));
    // A modulation offset hands the callback the modulated value.
    EXPECT_TRUE(parameter.set_offset(0.5f));
    EXPECT_FALSE(parameter.set_offset(0.5f));
    EXPECT_EQ(seen, (std::vector<float>{70.0f, 20.0f, 70.0f}));
}

TEST(FloatParameter, RawValueFollowsTheHostWhileModulationHidesTheChange)
{
    int calls = 0;
    FloatParameter parameter = percent_parameter().with_on_change([&calls](float) { ++calls; });
    // 0.75 + 0.5 pins the modulated value at the top, where 0.8 + 0.5 leaves it too.
    parameter.set_unit(0.75f);
    parameter.set_offset(0.5f);
    calls = 0;

    // Both raw values are pinned at the top by the modulation: no visible change...
    EXPECT_FALSE(parameter.set_unit(0.8f));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(parameter.value(), 100.0f);
    // ...but the new raw value is what remains once the modulation goes.
    EXPECT_FLOAT_EQ(parameter.raw_value(), 80.0f);
    EXPECT_TRUE(parameter.set_offset(0.0f));
    EXPECT_FLOAT_EQ(parameter.value(), 80.0f);
    EXPECT_FLOAT_EQ(parameter.unit_value(), 0.8f);
}

TEST(FloatParameter, SettersLeaveTheSmootherAlone)
{
    // 480 steps at 48000 Hz is 48000 × 0.010, so the ramp length of 10 is read as milliseconds.
    FloatParameter parameter =
        percent_parameter().with_smoothing(vorn::params::SmoothingKind::linear_ramp(10.0f));
    parameter.set_plain(80.0f);
    EXPECT_EQ(parameter.smoother().target(), 0.0f);
    // Restarting with true jumps the current value to the target of 80; restarting with false
    // ramps toward 40 over the full 480 steps.
    parameter.restart_smoother(true, 48000.0f);
    EXPECT_EQ(parameter.smoother().target(), 80.0f);
    EXPECT_EQ(parameter.smoother().current(), 80.0f);
    parameter.set_plain(40.0f);
    parameter.restart_smoother(false, 48000.0f);
    EXPECT_EQ(parameter.smoother().steps_left(), 480);
}

struct TextCase
{
    const char* name;
    std::optional<float> step;
    float plain;
    bool include_unit;
    std::string expected;
};

TEST(FloatParameter, DisplayText)
{
    // Without a step, the shortest text is used. With a step, the number of decimals comes from
    // the step: 0.25 gives one decimal, so 3.25 shows as "3.2". A step of 1 or more, or one finer
    // than 0.00001, gives no fixed decimals.
    const std::vector<TextCase> cases{
        {"shortest text", std::nullopt, 0.25f, false, "0.25"},
        {"whole number without point", std::nullopt, 1.0f, false, "1"},
        {"with unit", std::nullopt, 12.5f, true, "12.5%"},
        {"shortest text of a binary fraction", std::nullopt, 0.1f, false, "0.1"},
        {"step 0.1 gives one decimal", 0.1f, 3.1f, false, "3.1"},
        {"step 0.25 gives one decimal", 0.25f, 3.25f, false, "3.2"},
        {"step 0.01 gives two decimals", 0.01f, 3.14f, false, "3.14"},
        {"step 0.001 gives three decimals", 0.001f, 3.142f, false, "3.142"},
        {"step 0.0001 gives four decimals", 0.0001f, 0.1234f, false, "0.1234"},
        {"step 0.00001 gives five decimals", 0.00001f, 0.12345f, false, "0.12345"},
        {"step 1 gives none", 1.0f, 3.0f, false, "3"},
        {"step 5 gives none", 5.0f, 5.0f, false, "5"},
        {"step 0.000001 gives none", 0.000001f, 3.0f, false, "3"},
        {"stepped with unit", 1.0f, 3.0f, true, "3%"},
    };
    for (const TextCase& c : cases)
    {
        FloatParameter parameter = percent_parameter();
        if (c.step)
        {
            parameter = parameter.with_step(*c.step);
        }
        // The plain value goes through the range to a unit value, and is formatted back from that
        // unit value.
        EXPECT_EQ(parameter.unit_to_text(c.include_unit, parameter.plain_to_unit(c.plain)),
                  c.expected)
            << c.name;
    }
}

TEST(FloatParameter, DisplayTextUsesTheFormatter)
{
    const FloatParameter gain =
        FloatParameter("Gain", 1.0f, FloatValueRange::proportional(0.0f, 2.0f))
            .with_unit(" dB")
            .with_value_to_text(vorn::formatters::gain_db_formatter(1));
    // Unit 0.25 on 0 to 2 is a gain of 0.5, about -6.02 dB, shown with one decimal; the unit text
    // is added only when include_unit is true.
    EXPECT_EQ(gain.unit_to_text(false, 0.25f), "-6.0");
    EXPECT_EQ(gain.unit_to_text(true, 0.25f), "-6.0 dB");
}

struct ParseCase
{
    const char* text;
    std::optional<float> plain;
};

TEST(FloatParameter, ParsesTrimmedTextWithoutItsUnit)
{
    const FloatParameter parameter =
        FloatParameter("Time", 10.0f, FloatValueRange::proportional(0.0f, 1000.0f))
            .with_unit(" ms");
    // Rows show that text is trimmed of Unicode spaces and the unit " ms" is removed, even when
    // repeated. "250ms" fails because the unit includes its leading space. Out-of-range numbers
    // and infinities are clamped, so 5000 gives 1000 and -inf gives 0.
    const std::vector<ParseCase> cases{
        {"250", 250.0f},
        {"  250 ms  ", 250.0f},
        {"250 ms ms", 250.0f},
        {"\xC2\xA0"
         "12.5\xE3\x80\x80",
         12.5f},
        {"1e2", 100.0f},
        {"+5", 5.0f},
        {"5000", 1000.0f},
        {"-inf", 0.0f},
        {"INFINITY", 1000.0f},
        {"250ms", std::nullopt},
        {"", std::nullopt},
        {"ms", std::nullopt},
        {"fast", std::nullopt},
        // NaN is no position in the range: refused rather than stored.
        {"nan", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const ParseCase& c : cases)
    {
        // text_to_unit returns a unit value, so the expected plain value is mapped to a unit
        // before comparing.
        const std::optional<float> unit = parameter.text_to_unit(c.text);
        ASSERT_EQ(unit.has_value(), c.plain.has_value()) << "\"" << c.text << "\"";
        if (c.plain)
        {
            EXPECT_FLOAT_EQ(*unit, parameter.plain_to_unit(*c.plain)) << "\"" << c.text << "\"";
        }
    }
}

TEST(FloatParameter, ParserSeesTrimmedText)
{
    std::string seen;
    // The custom parser receives the trimmed text and replaces the built-in number parsing, so
    // "50" fails while "half" gives plain 50, which is unit 0.5.
    const auto parser =
        std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
            [&seen](std::string_view text) -> std::optional<float>
            {
                seen = text;
                return text == "half" ? std::optional<float>(50.0f) : std::nullopt;
            });
    const FloatParameter parameter = percent_parameter().with_text_to_value(parser);
    EXPECT_EQ(parameter.text_to_unit("  half \t"), 0.5f);
    EXPECT_EQ(seen, "half");
    EXPECT_EQ(parameter.text_to_unit("50"), std::nullopt);
}

TEST(FloatParameter, StepsByUnitDeltaOrStep)
{
    const FloatParameter parameter = percent_parameter();
    // Without a step, false moves by 0.02 in unit terms and true by 0.005 (50 to 52, 50 to 49.5);
    // stepping down from 0 clamps at 0.
    EXPECT_FLOAT_EQ(parameter.plain_step_up(false, 50.0f), 52.0f);
    EXPECT_FLOAT_EQ(parameter.plain_step_down(true, 50.0f), 49.5f);
    EXPECT_FLOAT_EQ(parameter.unit_step_up(false, 0.5f), 0.52f);
    EXPECT_FLOAT_EQ(parameter.unit_step_down(false, 0.0f), 0.0f);

    const FloatParameter stepped = percent_parameter().with_step(10.0f);
    // With a step of 10, each call moves one step, 0.1 in unit terms, whatever the flag is.
    EXPECT_FLOAT_EQ(stepped.unit_step_up(false, 0.5f), 0.6f);
    // The unit value is snapped before stepping: 0.53 shows as 50.
    EXPECT_FLOAT_EQ(stepped.unit_step_down(true, 0.53f), 0.4f);
}

TEST(FloatParameter, BuildersReturnChangedCopies)
{
    const FloatParameter base = percent_parameter();
    // Each builder returns a changed copy, so base keeps no flags and no step, while name and unit
    // carry over into the copy.
    const FloatParameter built = base.with_flags(vorn::params::ParameterFlags::ACTS_AS_BYPASS)
                                     .with_voice_mod_id(7)
                                     .with_step(0.5f);
    EXPECT_EQ(base.flags(), 0u);
    EXPECT_EQ(base.step(), std::nullopt);
    EXPECT_EQ(built.flags(), vorn::params::ParameterFlags::ACTS_AS_BYPASS);
    EXPECT_EQ(built.voice_mod_id(), 7u);
    EXPECT_EQ(built.step(), 0.5f);
    EXPECT_EQ(built.name(), "Mix");
    EXPECT_EQ(built.unit(), "%");
}

} // namespace

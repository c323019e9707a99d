/*
 * Checks BoolParameter: unit values snap to 0 or 1 at the half, a modulation offset can change the
 * modulated state while the raw state stays as set, the change callback fires only on real
 * changes, and text converts with and without a custom formatter and parser.
 */
#include "params/bool_parameter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::params::BoolParameter;

TEST(BoolParameter, SettingSchemeWithModulation)
{
    std::vector<bool> seen;
    BoolParameter parameter =
        BoolParameter("Bypass", false).with_on_change([&seen](bool on) { seen.push_back(on); });
    EXPECT_FALSE(parameter.value());
    EXPECT_EQ(parameter.default_unit_value(), 0.0f);

    // 0.5 is not above a half, so the value stays off and the call reports no change; 0.51 turns
    // it on and stores the unit value 1.
    EXPECT_FALSE(parameter.set_unit(0.5f));
    EXPECT_TRUE(parameter.set_unit(0.51f));
    EXPECT_EQ(parameter.unit_value(), 1.0f);
    EXPECT_EQ(parameter.raw_unit_value(), 1.0f);

    // Modulation moves the unit value off 0 and 1; on is still "above a half".
    EXPECT_TRUE(parameter.set_offset(-0.7f));
    // The raw unit value 1.0 plus the offset -0.7 gives 0.3, below the half: the modulated value
    // is off while the raw value stays on.
    EXPECT_FALSE(parameter.value());
    EXPECT_TRUE(parameter.raw_value());
    EXPECT_FLOAT_EQ(parameter.unit_value(), 0.3f);

    // The callback trace is true from 0.51, false from the offset, true when the offset is
    // removed, then false from set_plain; the repeated set_plain(false) adds nothing.
    EXPECT_TRUE(parameter.set_offset(0.0f));
    EXPECT_TRUE(parameter.set_plain(false));
    EXPECT_FALSE(parameter.set_plain(false));
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

TEST(BoolParameter, TextWithoutParserNeverFails)
{
    const BoolParameter parameter("Bypass", true);
    EXPECT_EQ(parameter.default_unit_value(), 1.0f);
    // 0.5 shows as "Off", following the same above-a-half rule.
    EXPECT_EQ(parameter.unit_to_text(1.0f), "On");
    EXPECT_EQ(parameter.unit_to_text(0.5f), "Off");

    // Without a parser, only "on" or "true", trimmed and in any case, give 1; anything else,
    // including "yes", "1", empty or invalid UTF-8, gives 0 rather than nullopt.
    const std::vector<std::pair<const char*, float>> cases{
        {"TRUE", 1.0f}, {" on ", 1.0f}, {"On", 1.0f},  {"true", 1.0f}, {"yes", 0.0f},
        {"", 0.0f},     {"1", 0.0f},    {"onn", 0.0f}, {"\xFF", 0.0f},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(parameter.text_to_unit(text), expected) << "\"" << text << "\"";
    }
}

TEST(BoolParameter, FormatterAndParser)
{
    const BoolParameter parameter =
        BoolParameter("Mode", false)
            .with_value_to_text(std::make_shared<const std::function<std::string(bool)>>(
                [](bool on) { return on ? std::string("Wide") : std::string("Narrow"); }))
            .with_text_to_value(
                std::make_shared<const std::function<std::optional<bool>(std::string_view)>>(
                    [](std::string_view text) -> std::optional<bool>
                    {
                        if (text == "Wide")
                        {
                            return true;
                        }
                        if (text == "Narrow")
                        {
                            return false;
                        }
                        return std::nullopt;
                    }));
    // Text is trimmed before it reaches the parser, and the parser's nullopt is passed through, so
    // the built-in "on" is no longer accepted.
    EXPECT_EQ(parameter.unit_to_text(1.0f), "Wide");
    EXPECT_EQ(parameter.text_to_unit(" Wide "), 1.0f);
    EXPECT_EQ(parameter.text_to_unit("Narrow"), 0.0f);
    EXPECT_EQ(parameter.text_to_unit("on"), std::nullopt);
}

} // namespace

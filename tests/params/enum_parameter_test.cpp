/*
 * Checks EnumParameter on a three-variant Mode: typed change callbacks, keys selecting variants,
 * text matched exactly against display names, and a fatal error when the number of keys differs
 * from the number of variants.
 */
#include "params/enum_parameter.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::params::EnumParameter;

enum class Mode
{
    Mono,
    Stereo,
    Wide,
};

EnumParameter mode_parameter()
{
    // Starts at Stereo, index 1; the keys differ from the display names only in case, which the
    // key and text tests rely on.
    return EnumParameter("Mode", Mode::Stereo, {"Mono", "Stereo", "Wide"},
                         std::vector<std::string>{"mono", "stereo", "wide"});
}

TEST(EnumParameter, ChangeAdapterHandsOverTheVariant)
{
    std::vector<Mode> seen;
    EnumParameter parameter =
        mode_parameter().with_on_change<Mode>([&seen](Mode mode) { seen.push_back(mode); });
    EXPECT_EQ(parameter.variant<Mode>(), Mode::Stereo);
    EXPECT_TRUE(parameter.set_plain(2));
    // An index outside the variants reaches the plug-in as the first variant.
    EXPECT_TRUE(parameter.set_plain(7));
    EXPECT_EQ(parameter.variant<Mode>(), Mode::Mono);
    // Index 2 gives Wide; index 7 is outside the variants and gives Mono.
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::Wide, Mode::Mono}));
}

TEST(EnumParameter, KeysSelectVariants)
{
    EnumParameter parameter = mode_parameter();
    EXPECT_EQ(parameter.current_key(), "stereo");
    EXPECT_TRUE(parameter.set_by_key("wide"));
    EXPECT_EQ(parameter.index(), 2);
    // A known key returns true even when its variant is already selected; matching is
    // case-sensitive, and an unknown or empty key leaves the index at 2.
    EXPECT_TRUE(parameter.set_by_key("wide"));
    EXPECT_FALSE(parameter.set_by_key("Wide"));
    EXPECT_FALSE(parameter.set_by_key(""));
    EXPECT_EQ(parameter.index(), 2);

    // Built without keys, the parameter has no current key and refuses every key.
    EnumParameter without_keys("Mode", 0, {"A", "B"});
    EXPECT_EQ(without_keys.current_key(), std::nullopt);
    EXPECT_FALSE(without_keys.set_by_key("A"));
}

TEST(EnumParameter, TextMatchesDisplayNamesExactly)
{
    const EnumParameter parameter = mode_parameter();
    // Three variants map to unit values 0, 0.5 and 1.
    EXPECT_EQ(parameter.unit_to_text(0.0f), "Mono");
    EXPECT_EQ(parameter.unit_to_text(0.5f), "Stereo");
    EXPECT_EQ(parameter.unit_to_text(1.0f), "Wide");
    EXPECT_EQ(parameter.text_to_unit("Stereo"), 0.5f);
    EXPECT_EQ(parameter.text_to_unit("  Wide "), 1.0f);
    // Matching happens after trimming but without case folding, and variant indices given as text
    // are not accepted.
    EXPECT_EQ(parameter.text_to_unit("stereo"), std::nullopt);
    EXPECT_EQ(parameter.text_to_unit("1"), std::nullopt);
    EXPECT_EQ(parameter.text_to_unit(""), std::nullopt);
}

TEST(EnumParameter, KeysMustMatchTheVariants)
{
    // A no-op panic hook is installed while FatalError is expected, then reset; EXPECT_THROW does
    // not return early, so the reset also runs when the check fails.
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    EXPECT_THROW(EnumParameter("Mode", 0, {"A", "B"}, std::vector<std::string>{"a"}),
                 vorn::FatalError);
    vorn::set_panic_hook(nullptr);
}

} // namespace

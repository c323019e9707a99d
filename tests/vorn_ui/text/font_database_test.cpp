/*
 * Tests how the font database registers faces from raw font bytes and picks one for a list of
 * family names and a weight. add_noto_sans fills a database, and find() is then asked for various
 * families and weights; the tests expect the face whose weight is nearest, with ties going to the
 * lighter face. Malformed bytes must be refused with a warning on the "vorn::ui::text::fonts"
 * channel, and must leave already registered faces untouched.
 */
#include "vorn_ui/text/font_database.hpp"

#include "tests/vorn_ui/support/log_capture.hpp"
#include "tests/vorn_ui/support/test_fonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::ui::test::add_noto_sans;
using vorn::ui::test::LogCapture;
using vorn::ui::test::read_test_font;
using vorn::ui::text::FontDatabase;
using vorn_log::LogLevel;

// The weights the two registered faces report; the cases below compare against these rather than
// against literal numbers.
constexpr int thin = 100;
constexpr int light = 300;

TEST(FontDatabase, FacesCarryTheirFamilyAndWeight)
{
    FontDatabase fonts;
    add_noto_sans(fonts);
    const std::vector<std::string> family = {"Noto Sans"};
    // find takes a list of family names, so a single family still goes in a vector.
    const auto* const light_face = fonts.find(family, light);
    const auto* const thin_face = fonts.find(family, thin);
    ASSERT_NE(light_face, nullptr);
    ASSERT_NE(thin_face, nullptr);
    EXPECT_EQ(light_face->family(), "Noto Sans");
    EXPECT_EQ(light_face->weight(), light);
    EXPECT_EQ(thin_face->weight(), thin);
    EXPECT_NE(light_face->ft_face(), nullptr);
    EXPECT_NE(light_face->hb_font(), nullptr);
    // At 10 px the line height must exceed the size itself, which shows the metrics are scaled to
    // the requested size.
    EXPECT_GT(light_face->metrics(10.0f).line_height(), 10.0f);
}

// Nearest-weight tie rules, traced: 199 is 99 from thin and 101 from light, so thin wins; 201 is
// 101 from thin and 99 from light, so light wins. At 200 both distances are 100, and the lighter
// face wins. Family names match regardless of case. Unknown or absent families fall back to the
// nearest face of any family, and a later family in the list is used when an earlier one is
// unknown.
TEST(FontDatabase, FindsTheFaceNearestTheWeight)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> families;
        int weight;
        int expected_weight;
    };
    const std::vector<Case> cases = {
        {"thin asked", {"Noto Sans"}, 100, thin},
        {"light asked", {"Noto Sans"}, 300, light},
        {"halfway goes to the lighter", {"Noto Sans"}, 200, thin},
        {"just under halfway", {"Noto Sans"}, 199, thin},
        {"just over halfway", {"Noto Sans"}, 201, light},
        {"regular", {"Noto Sans"}, 400, light},
        {"black", {"Noto Sans"}, 900, light},
        {"family in other case", {"noto sans"}, 100, thin},
        {"unknown family: nearest of any", {"Nope"}, 900, light},
        {"unknown family: nearest of any, thin", {"Nope"}, 0, thin},
        {"second family listed", {"Nope", "Noto Sans"}, 100, thin},
        {"no family listed", {}, 200, thin},
    };
    FontDatabase fonts;
    add_noto_sans(fonts);
    for (const Case& c : cases)
    {
        // Each case queries the same database, so one case's lookup must not affect the next.
        const auto* const face = fonts.find(c.families, c.weight);
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->weight(), c.expected_weight) << c.name;
    }
}

// Thin is registered before Light here, and the tie at 200 and the far weight 900 must still
// resolve as the nearest-weight rule says.
TEST(FontDatabase, TheOrderOfRegistrationDoesNotChangeTheChoice)
{
    FontDatabase fonts;
    ASSERT_TRUE(fonts.add_font(read_test_font("NotoSans-Thin.ttf")));
    ASSERT_TRUE(fonts.add_font(read_test_font("NotoSans-Light.ttf")));
    const std::vector<std::string> family = {"Noto Sans"};
    EXPECT_EQ(fonts.find(family, 200)->weight(), thin);
    EXPECT_EQ(fonts.find(family, 900)->weight(), light);
}

// With nothing registered, find returns null both for a named family and for an empty family list,
// so there is no fallback face to return.
TEST(FontDatabase, AnEmptyDatabaseFindsNothing)
{
    const FontDatabase fonts;
    const std::vector<std::string> family = {"Noto Sans"};
    EXPECT_EQ(fonts.find(family, 400), nullptr);
    EXPECT_EQ(fonts.find({}, 400), nullptr);
}

TEST(FontDatabase, RefusesBytesThatAreNoFontWithAWarning)
{
    std::vector<std::uint8_t> truncated = read_test_font("NotoSans-Light.ttf");
    constexpr std::size_t header_only = 200;
    truncated.resize(header_only);
    std::vector<std::uint8_t> scrambled = read_test_font("NotoSans-Light.ttf");
    // Keeps the file's length but overwrites its first twelve bytes.
    std::fill(scrambled.begin(), scrambled.begin() + 12, std::uint8_t{0xFF});
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}},
        {"truncated after its table directory", truncated},
        {"header overwritten", scrambled},
    };
    for (const auto& [name, bytes] : cases)
    {
        // A fresh capture and database per case, so each warning and each empty result is checked
        // on its own.
        const LogCapture log;
        FontDatabase fonts;
        EXPECT_FALSE(fonts.add_font(bytes)) << name;
        EXPECT_TRUE(log.logged(LogLevel::Warn, "vorn::ui::text::fonts")) << name;
        // An empty family list matches any face, so null here proves the refused bytes registered
        // nothing.
        EXPECT_EQ(fonts.find({}, 400), nullptr) << name;
    }
}

TEST(FontDatabase, ARefusedFontLeavesTheOthersInPlace)
{
    FontDatabase fonts;
    ASSERT_TRUE(fonts.add_font(read_test_font("NotoSans-Light.ttf")));
    // Three bytes are far too short to be a font, so they must be refused.
    EXPECT_FALSE(fonts.add_font({1, 2, 3}));
    // The Light face from the earlier add must still be found, even for weight 100.
    const auto* const face = fonts.find({}, 100);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->weight(), light);
}

} // namespace

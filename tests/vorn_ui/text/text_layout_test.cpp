/*
 * Checks text layout for one Noto Sans face at 15 px: width and height, greedy wrapping at spaces,
 * and the mapping between byte offsets and caret x positions. It also covers replacement of
 * invalid UTF-8 and the warnings it raises. The fixture registers the fonts and keeps the
 * weight-300 face. line_texts slices the laid-out text by each line's byte range. boundaries lists
 * every character edge, so checks can walk whole characters rather than bytes.
 */
#include "vorn_ui/text/text_layout.hpp"

#include "tests/vorn_ui/support/log_capture.hpp"
#include "tests/vorn_ui/support/test_fonts.hpp"
#include "vorn_log/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::ui::test::add_noto_sans;
using vorn::ui::test::LogCapture;
using vorn::ui::text::FontDatabase;
using vorn::ui::text::FontFace;
using vorn::ui::text::TextLayout;
using vorn_log::LogLevel;
using vorn_log::next_boundary;

constexpr float size_px = 15.0f;

class TextLayoutTest : public ::testing::Test
{
protected:
    TextLayoutTest()
    {
        add_noto_sans(fonts_);
        const std::vector<std::string> family = {"Noto Sans"};
        // Weight 300 is the Light face; each test lays out text in it.
        face_ = fonts_.find(family, 300);
    }

    [[nodiscard]] const FontFace& face() const { return *face_; }
    // Unwrapped width, used to derive wrap widths from real text.
    [[nodiscard]] float width_of(std::string_view text) const
    {
        return TextLayout(face(), text, size_px).size().width;
    }

private:
    FontDatabase fonts_;
    const FontFace* face_ = nullptr;
};

std::vector<std::string> line_texts(const TextLayout& layout)
{
    std::vector<std::string> texts;
    for (const auto& line : layout.lines())
    {
        // Slices layout.text() rather than the input, since invalid UTF-8 in the input is replaced
        // before layout and the offsets refer to the replaced text.
        texts.push_back(layout.text().substr(line.begin, line.end - line.begin));
    }
    return texts;
}

// Byte offsets of every character start plus the end; for "a" followed by one two-byte character
// this gives {0, 1, 3}.
std::vector<std::size_t> boundaries(std::string_view text)
{
    // Zero is listed up front because next_boundary only yields the offset after each character.
    std::vector<std::size_t> all = {0};
    for (std::size_t i = 0; i < text.size();)
    {
        i = next_boundary(text, i);
        all.push_back(i);
    }
    return all;
}

// The text is ASCII, so every prefix ends on a character edge. Each added character, spaces
// included, must widen the layout. The empty prefix has width 0, which is still above the starting
// -1, and it still takes one full line.
TEST_F(TextLayoutTest, WidthGrowsWithTheTextAndHeightIsOneLine)
{
    const std::string text = "Quorvantilla 0.4.3";
    const float line_height = face().metrics(size_px).line_height();
    float previous = -1.0f;
    for (std::size_t length = 0; length <= text.size(); ++length)
    {
        const TextLayout layout(face(), text.substr(0, length), size_px);
        EXPECT_GT(layout.size().width, previous) << length;
        EXPECT_FLOAT_EQ(layout.size().height, line_height) << length;
        ASSERT_EQ(layout.lines().size(), 1U) << length;
        previous = layout.size().width;
    }
    EXPECT_FLOAT_EQ(TextLayout(face(), "", size_px).size().width, 0.0f);
}

TEST_F(TextLayoutTest, SizeScalesWithTheFontSize)
{
    const TextLayout small(face(), "Threshold", size_px);
    const TextLayout large(face(), "Threshold", 2.0f * size_px);
    // Doubling the size must double both dimensions to within a hundredth of a pixel.
    EXPECT_NEAR(large.size().width, 2.0f * small.size().width, 0.01f);
    EXPECT_NEAR(large.size().height, 2.0f * small.size().height, 0.01f);
}

// Wrap widths come from measured text: with "fits" as "one two" and extra 0, the width exactly
// fits "one two". Taking a quarter pixel off pushes "two" to its own line. An empty "fits" gives a
// width of 0, which puts one word on each line. Spaces at a break are dropped, while leading
// spaces and trailing spaces on the last line are kept.
TEST_F(TextLayoutTest, WrapsGreedilyAtSpaces)
{
    struct Case
    {
        const char* name;
        std::string text;
        // The wrap width: the width of `fits` plus `extra` pixels; none without `fits`.
        const char* fits;
        float extra;
        std::vector<std::string> lines;
    };
    // A quarter pixel: far below any glyph's width at this size, far above rounding.
    constexpr float nudge = 0.25f;
    const std::vector<Case> cases = {
        {"unwrapped", "one two three", nullptr, 0.0f, {"one two three"}},
        {"wide enough for all", "one two three", "one two three", 0.0f, {"one two three"}},
        {"two words fit exactly", "one two three", "one two", 0.0f, {"one two", "three"}},
        {"a little too narrow", "one two three", "one two", -nudge, {"one", "two", "three"}},
        {"spaces at a break are dropped", "one   two", "one", nudge, {"one", "two"}},
        {"long word stands alone", "a Quorvantilla b", "a Quor", 0.0f, {"a", "Quorvantilla", "b"}},
        {"zero width: one word a line", "a b c", "", 0.0f, {"a", "b", "c"}},
        {"single long word", "Quorvantilla", "Qu", 0.0f, {"Quorvantilla"}},
        {"leading spaces stay", "  one two", "  one", 0.0f, {"  one", "two"}},
        {"trailing spaces stay on the last line", "one two  ", "one", 0.0f, {"one", "two  "}},
        {"empty text", "", "", 0.0f, {""}},
    };
    for (const Case& c : cases)
    {
        // A null "fits" means no wrap width at all.
        const std::optional<float> wrap =
            c.fits != nullptr ? std::optional<float>(width_of(c.fits) + c.extra) : std::nullopt;
        const TextLayout layout(face(), c.text, size_px, wrap);
        EXPECT_EQ(line_texts(layout), c.lines) << c.name;
        // Each line adds one line_height, including the one line of empty text.
        EXPECT_FLOAT_EQ(layout.size().height,
                        static_cast<float>(c.lines.size()) * layout.line_height())
            << c.name;
        float widest = 0.0f;
        for (const auto& line : layout.lines())
        {
            widest = std::max(widest, line.width);
            // A line of several words fits; a lone word may not.
            const std::string words = layout.text().substr(line.begin, line.end - line.begin);
            const auto first = words.find_first_not_of(' ');
            const auto last = words.find_last_not_of(' ');
            // Only lines with a space between words are held to the wrap width. A single word
            // wider than the wrap, such as "Quorvantilla" against "Qu", stands alone and may
            // overflow.
            if (wrap && first != std::string::npos &&
                words.substr(first, last - first).find(' ') != std::string::npos)
            {
                EXPECT_LE(line.width, *wrap) << c.name;
            }
        }
        // The layout's width is that of its widest line, not the wrap width.
        EXPECT_FLOAT_EQ(layout.size().width, widest) << c.name;
    }
}

// The width of a wrapped layout is its widest line. Wrapping again at that width must let every
// line still fit and give the same breaks. More than two lines proves that the first layout really
// wrapped.
TEST_F(TextLayoutTest, WrappingAtTheMeasuredWidthKeepsTheLines)
{
    const std::string text = "Parameter ranges and overal gain staging are still subject to "
                             "change. If you use this in a project, make sure to bounce things.";
    const TextLayout measured(face(), text, size_px, 200.0f);
    const TextLayout again(face(), text, size_px, measured.size().width);
    EXPECT_EQ(line_texts(again), line_texts(measured));
    EXPECT_GT(measured.lines().size(), 2U);
}

TEST_F(TextLayoutTest, CaretPositionsRiseThroughTheText)
{
    // Mixed ASCII, multi-byte characters and spaces. Caret x starts at 0, ends at the full width,
    // and rises strictly at every character edge.
    for (const std::string text : {"office 0.5 dB", "a\xC3\xA9\xE2\x82\xAC b", "fifty"})
    {
        const TextLayout layout(face(), text, size_px);
        const auto all = boundaries(text);
        EXPECT_FLOAT_EQ(layout.caret_x(0), 0.0f) << text;
        EXPECT_FLOAT_EQ(layout.caret_x(text.size()), layout.size().width) << text;
        for (std::size_t i = 1; i < all.size(); ++i)
        {
            EXPECT_GT(layout.caret_x(all[i]), layout.caret_x(all[i - 1])) << text << " " << i;
        }
    }
}

// index_at must give back the edge whose caret_x it is given. A point 40% of the way between edges
// 1 and 2 goes to 1 and a point 60% of the way goes to 2. Points left of the text clamp to 0, and
// points far right clamp to the text's byte length.
TEST_F(TextLayoutTest, IndexAtInvertsCaretXAtCharacterEdges)
{
    const std::string text = "-12.5 dB \xC3\xA9t\xC3\xA9";
    const TextLayout layout(face(), text, size_px);
    for (const std::size_t index : boundaries(text))
    {
        EXPECT_EQ(layout.index_at(layout.caret_x(index)), index) << index;
    }
    // Between two edges the nearer one wins.
    const float one = layout.caret_x(1);
    const float two = layout.caret_x(2);
    EXPECT_EQ(layout.index_at(one + (two - one) * 0.4f), 1U);
    EXPECT_EQ(layout.index_at(one + (two - one) * 0.6f), 2U);
    EXPECT_EQ(layout.index_at(-100.0f), 0U);
    EXPECT_EQ(layout.index_at(1.0e6f), text.size());
}

TEST_F(TextLayoutTest, CaretInsideACharacterCountsAsItsStart)
{
    // a€: bytes 1 to 3 are the euro sign, so offsets 2 and 3 lie inside it and must give the x of
    // its start at 1. Offset 100 lies past the end and must give the x of offset 4.
    const std::string text = "a\xE2\x82\xAC"; // a€
    const TextLayout layout(face(), text, size_px);
    EXPECT_FLOAT_EQ(layout.caret_x(2), layout.caret_x(1));
    EXPECT_FLOAT_EQ(layout.caret_x(3), layout.caret_x(1));
    EXPECT_FLOAT_EQ(layout.caret_x(100), layout.caret_x(4));
}

// Each bad input comes out as the expected replacement text, with a warning on the
// "vorn::ui::text::buffer" channel. The round trip from index to x and back must still hold on the
// replaced text. A 30 px wrap also runs the line-breaking code on it.
TEST_F(TextLayoutTest, InvalidUtf8IsReplacedWithAWarning)
{
    // The expected strings are built from the library's own replacement constant.
    const std::string replacement(vorn_log::replacement_character);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xFF", replacement},
        {"ab\xC3", "ab" + replacement},
        {"\xC0\xAF", replacement + replacement},                                     // overlong '/'
        {"\xED\xA0\x80", replacement + replacement + replacement},                   // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // > U+10FFFF
        {"a\x80z", "a" + replacement + "z"},
        {"\xE2\x82", replacement + replacement},
    };
    for (const auto& [text, expected] : cases)
    {
        const LogCapture log;
        const TextLayout layout(face(), text, size_px, 30.0f);
        EXPECT_EQ(layout.text(), expected);
        EXPECT_TRUE(log.logged(LogLevel::Warn, "vorn::ui::text::buffer"));
        EXPECT_GE(layout.size().width, 0.0f);
        for (const std::size_t index : boundaries(layout.text()))
        {
            EXPECT_EQ(layout.index_at(layout.caret_x(index)), index);
        }
    }
}

TEST_F(TextLayoutTest, CharactersWithoutAGlyphAreReported)
{
    const LogCapture log;
    // a Han character
    const TextLayout layout(face(), "\xE6\xBC\xA2", size_px); // a Han character
    // A valid character with no glyph in the face warns on the shaping channel, not on the buffer
    // channel, and still yields one glyph.
    EXPECT_TRUE(log.logged(LogLevel::Warn, "vorn::ui::text::shaping"));
    EXPECT_FALSE(log.logged(LogLevel::Warn, "vorn::ui::text::buffer"));
    ASSERT_EQ(layout.lines().size(), 1U);
    EXPECT_EQ(layout.lines()[0].glyphs.size(), 1U);
}

TEST_F(TextLayoutTest, PlainTextLogsNothing)
{
    const LogCapture log;
    const TextLayout layout(face(), "Show analyzer", size_px);
    // No record at any level, so ordinary layout must stay silent.
    EXPECT_TRUE(log.records().empty());
}

} // namespace

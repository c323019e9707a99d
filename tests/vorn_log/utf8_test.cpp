/*
 * Tests the vorn_log UTF-8 helpers: validation, finding the first ill-formed byte, repairing bad
 * bytes to U+FFFD, decoding one sequence, encoding, and stepping between code-point boundaries.
 * One shared table of ill-formed inputs drives the validation, first-bad-byte and repair tests, so
 * each row must be right for all three. Decoding and encoding are checked against each other:
 * every encoded code point must decode back to itself with the same byte length. The boundary
 * tests walk one fixed string of mixed-width characters at every index, including indices past its
 * end.
 */
#include "vorn_log/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn_log::DecodedChar;

// Held as a std::string so that table rows can build their expected output by concatenation. Each
// rejected byte maps to one copy, so a rejected four-byte sequence expects four copies.
const std::string replacement(vorn_log::replacement_character);

// Ill-formed input, each with the index of its first bad byte and its form with every bad byte
// replaced by U+FFFD.
struct InvalidCase
{
    const char* name;
    std::string text;
    // This is a byte offset, not a code-point index. In "four-byte cut at the end", the five bytes
    // of "a {} " come first, so the truncated lead byte is at 5.
    std::size_t first_invalid;
    // Repair works per byte, not per maximal subpart. The truncated three-byte sequence "\xE2\x82"
    // becomes two replacements, not one.
    std::string replaced;
};

// The table is a function-local static, so it is built once on first use and then shared by
// reference across three tests for the whole run.
const std::vector<InvalidCase>& invalid_cases()
{
    static const std::vector<InvalidCase> cases = {
        {"never valid", "\xFF", 0, replacement},
        {"lead C0 is always overlong", "\xC0", 0, replacement},
        {"lead F5 is beyond U+10FFFF", "\xF5\x80\x80\x80", 0,
         replacement + replacement + replacement + replacement},
        {"cut short", "\xC3", 0, replacement},
        {"cut short after ASCII", "a\xC3", 1, "a" + replacement},
        {"cut short after two ASCII", "ab\xC3", 2, "ab" + replacement},
        {"three-byte cut short", "\xE2\x82", 0, replacement + replacement},
        {"four-byte cut at the end", "a {} \xF0\x9F\x98", 5,
         "a {} " + replacement + replacement + replacement},
        {"overlong '/' in two bytes", "\xC0\xAF", 0, replacement + replacement},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", 0, replacement + replacement + replacement},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", 0,
         replacement + replacement + replacement + replacement},
        {"surrogate", "\xED\xA0\x80", 0, replacement + replacement + replacement},
        {"last surrogate", "\xED\xBF\xBF", 0, replacement + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0,
         replacement + replacement + replacement + replacement},
        {"lone continuation", "\x80", 0, replacement},
        {"continuation between letters", "a\x80z", 1, "a" + replacement + "z"},
        {"lead without continuation", "\xC3z", 0, replacement + "z"},
        {"bad byte after a valid one", "\xC3\xA9\xFF", 2, "\xC3\xA9" + replacement},
    };
    return cases;
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly)
{
    // The valid rows include the code points on each side of the surrogate range and the last code
    // point. The NUL row is built with an explicit length of 3, because a plain literal would stop
    // at the NUL.
    const std::pair<std::string, bool> cases[] = {
        {"X11EmbedWindowID", true},
        {"", true},
        {"\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},
        {"\xFF", false},
        {"\xC3", false},
        {"\xED\xA0\x80", false},
        {"\xC0\xAF", false},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF, the last code point
        {"\xED\x9F\xBF", true},     // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},     // U+E000, just above them
        {std::string("a\0b", 3), true},
    };
    for (const auto& [text, valid] : cases)
    {
        EXPECT_EQ(vorn_log::is_valid_utf8(text), valid) << text;
    }
    // Every ill-formed row must also be rejected here, so adding a row to the shared table extends
    // this test too.
    for (const InvalidCase& row : invalid_cases())
    {
        EXPECT_FALSE(vorn_log::is_valid_utf8(row.text)) << row.name;
    }
}

TEST(DecodeUtf8, DecodesOneWellFormedSequence)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t index;
        std::optional<char32_t> code; // none: no valid sequence there
        // This is the expected number of bytes consumed. It is 0 in rows with no valid sequence,
        // where it is never compared.
        std::size_t length;
    };
    const Case cases[] = {
        {"ASCII", "a", 0, U'a', 1},
        {"NUL", std::string(1, '\0'), 0, U'\0', 1},
        {"two bytes", "\xC3\xA9", 0, U'\u00E9', 2},
        {"smallest two-byte", "\xC2\x80", 0, 0x80, 2},
        {"three bytes", "\xE2\x82\xAC", 0, U'\u20AC', 3},
        {"smallest three-byte", "\xE0\xA0\x80", 0, 0x800, 3},
        {"four bytes", "\xF0\x9F\x8E\xB5", 0, U'\U0001F3B5', 4},
        {"smallest four-byte", "\xF0\x90\x80\x80", 0, 0x10000, 4},
        {"last code point", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
        {"at an index", "a\xE2\x82\xAC", 1, U'\u20AC', 3},
        {"replacement character itself", "\xEF\xBF\xBD", 0, 0xFFFD, 3},
        {"a continuation byte", "\xC3\xA9", 1, std::nullopt, 0},
        {"cut short by the end", "\xE2\x82", 0, std::nullopt, 0},
        {"overlong", "\xC1\xBF", 0, std::nullopt, 0},
        {"surrogate", "\xED\xA0\x80", 0, std::nullopt, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, std::nullopt, 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, std::nullopt, 0},
    };
    for (const Case& row : cases)
    {
        const std::optional<DecodedChar> decoded = vorn_log::decode_utf8(row.text, row.index);
        // ASSERT rather than EXPECT, because the branch below dereferences row.code. That would be
        // invalid if decode_utf8 succeeded where the row expects nothing.
        ASSERT_EQ(decoded.has_value(), row.code.has_value()) << row.name;
        // The fallback decoder must agree with decode_utf8 wherever that succeeds. Otherwise it
        // must give U+FFFD with length 1, so a caller stepping by length moves one byte past a bad
        // byte. For example, at the continuation byte at index 1 of "\xC3\xA9" it consumes only
        // that byte.
        const DecodedChar or_replacement =
            vorn_log::decode_utf8_or_replacement(row.text, row.index);
        if (decoded)
        {
            EXPECT_EQ(decoded->code, *row.code) << row.name;
            EXPECT_EQ(decoded->length, row.length) << row.name;
            EXPECT_EQ(or_replacement.code, *row.code) << row.name;
            EXPECT_EQ(or_replacement.length, row.length) << row.name;
        }
        else
        {
            EXPECT_EQ(or_replacement.code, vorn_log::replacement_code_point) << row.name;
            EXPECT_EQ(or_replacement.length, 1u) << row.name;
        }
    }
}

TEST(FirstInvalidUtf8, FindsTheFirstBadByte)
{
    // The valid inputs include an encoded U+FFFD, which must not be reported as an error just
    // because it is the replacement character.
    for (const std::string valid :
         {"", "abc", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x8E\xB5 \xEF\xBF\xBD"})
    {
        EXPECT_EQ(vorn_log::first_invalid_utf8(valid), std::nullopt) << valid;
    }
    for (const InvalidCase& row : invalid_cases())
    {
        EXPECT_EQ(vorn_log::first_invalid_utf8(row.text), row.first_invalid) << row.name;
    }
}

TEST(ValidUtf8, ReplacesEachBadByteWithUFFFD)
{
    for (const std::string valid :
         {"", "abc", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x8E\xB5 \xEF\xBF\xBD"})
    {
        // Valid input must come back unchanged, U+FFFD included.
        EXPECT_EQ(vorn_log::valid_utf8(valid), valid) << valid;
    }
    for (const InvalidCase& row : invalid_cases())
    {
        EXPECT_EQ(vorn_log::valid_utf8(row.text), row.replaced) << row.name;
        // For every row, the repaired output must itself pass is_valid_utf8.
        EXPECT_TRUE(vorn_log::is_valid_utf8(vorn_log::valid_utf8(row.text))) << row.name;
    }
}

TEST(AppendUtf8, EncodesEachLength)
{
    const std::pair<char32_t, std::string> cases[] = {
        {U'\0', std::string(1, '\0')},
        {U'a', "a"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {U'\u00E9', "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {U'\u20AC', "\xE2\x82\xAC"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {U'\U0001F3B5', "\xF0\x9F\x8E\xB5"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code_point, expected] : cases)
    {
        // Starting from a non-empty string checks that append_utf8 appends after existing bytes
        // rather than overwriting them.
        std::string out = "x";
        vorn_log::append_utf8(out, code_point);
        EXPECT_EQ(out, "x" + expected) << static_cast<unsigned>(code_point);
        // Decoding at index 1 skips the "x" prefix. The round trip checks that encoder and decoder
        // agree on both the value and the byte count, at the smallest and largest code point of
        // each length.
        const std::optional<DecodedChar> decoded = vorn_log::decode_utf8(out, 1);
        ASSERT_TRUE(decoded.has_value()) << static_cast<unsigned>(code_point);
        EXPECT_EQ(decoded->code, code_point);
        EXPECT_EQ(decoded->length, expected.size());
    }
}

TEST(Utf8Boundaries, StepOverWholeCodePoints)
{
    // a é € 🎵: code points start at bytes 0, 1, 3 and 6; the text is 10 bytes long.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    struct Case
    {
        std::size_t index;
        std::size_t next;
        std::size_t previous;
        bool boundary;
    };
    // next_boundary clamps to the length, 10. previous_boundary from anywhere past the last start
    // goes back to 6, and index 0 is its own previous boundary. is_boundary is true at the length
    // itself but false at 11 and 100.
    const Case cases[] = {
        {0, 1, 0, true},   {1, 3, 0, true},   {2, 3, 1, false},   {3, 6, 1, true},
        {4, 6, 3, false},  {5, 6, 3, false},  {6, 10, 3, true},   {7, 10, 6, false},
        {9, 10, 6, false}, {10, 10, 6, true}, {11, 10, 6, false}, {100, 10, 6, false},
    };
    for (const Case& row : cases)
    {
        EXPECT_EQ(vorn_log::next_boundary(text, row.index), row.next) << row.index;
        EXPECT_EQ(vorn_log::previous_boundary(text, row.index), row.previous) << row.index;
        EXPECT_EQ(vorn_log::is_boundary(text, row.index), row.boundary) << row.index;
    }
    // In empty text, 0 is the only boundary, and stepping either way from it stays at 0.
    EXPECT_EQ(vorn_log::next_boundary("", 0), 0u);
    EXPECT_EQ(vorn_log::previous_boundary("", 0), 0u);
    EXPECT_TRUE(vorn_log::is_boundary("", 0));
}

} // namespace

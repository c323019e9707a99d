/*
 * Table tests for the number text helpers: parse_f32 and parse_i32 must take the whole string or
 * refuse it, fixed_text rounds to a digit count and drops the sign of results that show as zero,
 * shortest_text writes the fewest positional digits that read back to the same float, and
 * trim_white_space strips both ends.
 */
#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace vorn::formatters;

// One parse_f32 case; an empty expected value means the text must be refused.
struct F32Case
{
    std::string text;
    std::optional<float> expected;
};

// Overflow is not an error: 1e999 reads as infinity and 1e-999 as zero. Any surrounding space,
// comma, hex prefix, NaN payload or sign without digits is refused.
TEST(ParseF32, AcceptsDecimalsAndSpecialNames)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<F32Case> cases{
        {"1", 1.0f},
        {"-2.5", -2.5f},
        {"+2.5", 2.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e3", 1000.0f},
        {"1E-2", 0.01f},
        {"inf", inf},
        {"-Infinity", -inf},
        {"INF", inf},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0.0f},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1 ", std::nullopt},
        {" 1", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"e5", std::nullopt},
        {".", std::nullopt},
    };
    for (const F32Case& c : cases)
    {
        EXPECT_EQ(parse_f32(c.text), c.expected) << "\"" << c.text << "\"";
    }
    // NaN is checked apart from the table because NaN never compares equal, so EXPECT_EQ would
    // fail even on a correct result.
    for (const char* text : {"nan", "NaN", "-nan"})
    {
        const std::optional<float> value = parse_f32(text);
        ASSERT_TRUE(value) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

struct I32Case
{
    std::string text;
    std::optional<std::int32_t> expected;
};

// Both ends of the 32-bit range are accepted, and one past either end is refused rather than
// wrapped.
TEST(ParseI32, AcceptsTheWholeRangeOnly)
{
    const std::vector<I32Case> cases{
        {"0", 0},
        {"+7", 7},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"1 ", std::nullopt},
    };
    for (const I32Case& c : cases)
    {
        EXPECT_EQ(parse_i32(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

TEST(FixedText, RoundsToTheDigits)
{
    EXPECT_EQ(fixed_text(3.14159f, 2), "3.14");
    // 2.5 at no decimals gives 2 and -1.25 at one decimal gives -1.2, so exact halves go to the
    // even digit.
    EXPECT_EQ(fixed_text(2.5f, 0), "2");
    EXPECT_EQ(fixed_text(-1.25f, 1), "-1.2");
    // 1e30f is not exactly 1e30 as a float, and every integer digit of its stored value is
    // printed.
    EXPECT_EQ(fixed_text(1e30f, 0), "1000000015047466219876688855040");
    EXPECT_EQ(fixed_text(0.0f, 3), "0.000");
}

// The sign is dropped exactly when every printed digit is zero: -0.004 at two digits shows 0.00.
TEST(FixedText, NeverShowsANegativeZero)
{
    const struct
    {
        float value;
        std::size_t digits;
        const char* expected;
    } cases[] = {
        {-0.0f, 2, "0.00"},
        {-0.0f, 0, "0"},
        {-0.004f, 2, "0.00"},
        {-0.4f, 0, "0"},
        {-1e-30f, 5, "0.00000"},
        // Just outside: the sign stays.
        {-0.006f, 2, "-0.01"},
        {-0.6f, 0, "-1"},
        {-std::numeric_limits<float>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(fixed_text(c.value, c.digits), c.expected) << c.value << " " << c.digits;
    }
}

TEST(ShortestText, IsPositionalAndRoundTrips)
{
    EXPECT_EQ(shortest_text(1.0f), "1");
    EXPECT_EQ(shortest_text(0.25f), "0.25");
    EXPECT_EQ(shortest_text(0.1f), "0.1");
    EXPECT_EQ(shortest_text(-3.5f), "-3.5");
    EXPECT_EQ(shortest_text(1e-7f), "0.0000001");
    EXPECT_EQ(shortest_text(20000.0f), "20000");
    EXPECT_EQ(shortest_text(-0.0f), "0");
    // The loop covers the largest finite float and the smallest subnormal; each must print without
    // an exponent and read back through parse_f32 to the same value.
    for (const float value : {1e30f, 3.4028235e38f, 1.4e-45f, 123456.79f, 0.001f})
    {
        const std::string text = shortest_text(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(parse_f32(text), value) << text;
    }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
    // Multi-byte white space is stripped as well as ASCII, at both the start and the end.
    EXPECT_EQ(trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");
    EXPECT_EQ(trim_white_space("\xE2\x80\x89\xE2\x80\xAFy\xC2\x85"), "y");
    EXPECT_EQ(trim_white_space(""), "");
    EXPECT_EQ(trim_white_space(" \xC2\xA0 "), "");
    // Broken sequences are not white space.
    EXPECT_EQ(trim_white_space("\xC2 x \xE2\x80"), "\xC2 x \xE2\x80");
}

} // namespace

/*
 * Tests the JSON text writers in vorn::state. Floats must be written in the shortest text that
 * reads back to the same bits, with a fraction on whole numbers and exponent form at extreme
 * magnitudes. Non-finite numbers are refused and leave the output untouched. Strings are quoted
 * with JSON escapes, and refused when they are not valid UTF-8.
 */
#include "state/json_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{

using vorn::state::append_json_number;
using vorn::state::append_json_string;

// Appends to an empty string, so the result is exactly the number's text. A refusal counts as a
// non-fatal failure and gives empty text.
std::string number_text(float value)
{
    std::string out;
    EXPECT_TRUE(append_json_number(out, value));
    return out;
}

TEST(JsonText, FloatsAreShortestWithAFractionOnWholeNumbers)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // In these rows, exponent form starts between 0.00001 and 0.000001 on the small side. On the
    // large side, 16777216.0 still prints plainly while 1e20 does not.
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {-3.0f, "-3.0"},
        {0.1f, "0.1"},
        {1.1f, "1.1"},
        {20000.0f, "20000.0"},
        {123456.79f, "123456.79"},
        {16777216.0f, "16777216.0"},
        {0.001f, "0.001"},
        {0.00001f, "0.00001"},
        {0.000001f, "1e-6"},
        {1.5e-7f, "1.5e-7"},
        {1e20f, "1e20"},
        {-2.5e30f, "-2.5e30"},
        {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(number_text(row.value), row.text) << row.text;
    }
}

TEST(JsonText, EveryFiniteFloatReadsBackExactly)
{
    std::mt19937 random(12345);
    for (int i = 0; i < 100000; ++i)
    {
        // Random bit patterns reinterpreted as floats reach subnormals, both zero signs and every
        // exponent. NaN and infinity patterns are skipped.
        const std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
        {
            continue;
        }
        const std::string text = number_text(value);
        float back = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        // Compares bits rather than using ==, so -0.0 must come back as -0.0 and not as 0.0.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(JsonText, NonFiniteNumbersHaveNoText)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (const float value : values)
    {
        // Starting from non-empty text shows that a refusal appends nothing, for both the float
        // and double overloads.
        std::string out = "x";
        EXPECT_FALSE(append_json_number(out, value));
        EXPECT_FALSE(append_json_number(out, static_cast<double>(value)));
        EXPECT_EQ(out, "x");
    }
    std::string out;
    // The double overload gives the same whole-number form with a fraction.
    ASSERT_TRUE(append_json_number(out, 1.0));
    EXPECT_EQ(out, "1.0");
}

TEST(JsonText, StringsAreEscapedAsJson)
{
    struct Case
    {
        std::string_view text;
        const char* json;
    };
    // Only characters below 0x20, the quote and the backslash are escaped. Slash and 0x7f pass
    // through, and multi-byte UTF-8 is copied unchanged.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"quote\" back\\slash /", R"("quote\" back\\slash /")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"{\"scale_factor\":1.0}", R"("{\"scale_factor\":1.0}")"},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "\"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
    };
    for (const auto& row : cases)
    {
        std::string out;
        EXPECT_TRUE(append_json_string(out, row.text));
        EXPECT_EQ(out, row.json);
    }
}

TEST(JsonText, InvalidUtf8IsRefused)
{
    const std::string_view cases[] = {
        "\xFF",             // never valid
        "a\xC3",            // cut short
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\x80",             // lone continuation
    };
    for (const auto text : cases)
    {
        // Each refusal leaves the output empty, so nothing is appended before the bad byte is
        // found; in the cut-short case, not even the "a".
        std::string out;
        EXPECT_FALSE(append_json_string(out, text));
        EXPECT_EQ(out, "");
    }
}

} // namespace

/*
 * Table tests for the value formatters and parsers. The format functions share a (value, digits)
 * signature and run through expect_formats, which compares text exactly. The parse functions share
 * a string_view signature and run through expect_parses, which requires the same presence and then
 * a value within example_tolerance. The builder tests check that a formatter object keeps the
 * digit count it was built with, and the last test feeds malformed and oversized text to every
 * parser, where returning at all is what counts.
 */
#include "formatters/frequency_formatters.hpp"
#include "formatters/gain_db_formatters.hpp"
#include "formatters/note_name.hpp"
#include "formatters/percent_formatters.hpp"
#include "formatters/power_of_two_formatters.hpp"
#include "formatters/ratio_formatters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace vorn::formatters;

// Parsed frequencies and gains are computed in f32; the examples are given to 5 or 6 digits.
constexpr float example_tolerance = 0.005f;

// name labels the case in a failure message, since one loop runs them all.
struct FormatCase
{
    const char* name;
    float value;
    std::size_t digits;
    std::string expected;
};

void expect_formats(const std::vector<FormatCase>& cases, std::string (*format)(float, std::size_t))
{
    for (const FormatCase& c : cases)
    {
        EXPECT_EQ(format(c.value, c.digits), c.expected) << c.name;
    }
}

// From 1000 Hz up, the text switches to kHz with at least one decimal, even at zero digits: 12345
// shows as 12.3 kHz.
TEST(FormatHzKhz, Examples)
{
    expect_formats(
        {
            {"rounds below 1000", 999.4f, 0, "999 Hz"},
            {"1000 is kHz with one decimal", 1000.0f, 0, "1.0 kHz"},
            {"kHz keeps at least one decimal", 12345.0f, 0, "12.3 kHz"},
            {"kHz with more digits", 1500.0f, 2, "1.50 kHz"},
            {"Hz with digits", 440.0f, 2, "440.00 Hz"},
            {"low", 20.0f, 0, "20 Hz"},
            {"a negative value that rounds to zero has no sign", -0.4f, 0, "0 Hz"},
            {"NaN takes the kHz branch", std::numeric_limits<float>::quiet_NaN(), 0, "nan kHz"},
        },
        &format_hz_khz);
}

// Ratios below one are shown inverted: 0.25 is 1/4, written 1:4.0.
TEST(FormatRatio, Examples)
{
    expect_formats(
        {
            {"above one", 4.0f, 1, "4.0:1"},
            {"below one", 0.25f, 1, "1:4.0"},
            {"one", 1.0f, 1, "1.0:1"},
            {"no decimals", 2.5f, 0, "2:1"},
        },
        &format_ratio);
}

// The value is a fraction shown as a percent without the percent sign: 0.1234 at one digit is
// 12.3.
TEST(FormatPercent, Examples)
{
    expect_formats(
        {
            {"half", 0.5f, 0, "50"},
            {"with decimals", 0.1234f, 1, "12.3"},
            {"negative", -0.25f, 0, "-25"},
            {"a negative value that rounds to zero has no sign", -0.004f, 0, "0"},
            {"negative zero has no sign", -0.0f, 1, "0.0"},
        },
        &format_percent);
}

// Linear gain is shown as decibels, 20·log10(value): 0.5 gives -6.02 and 2 gives 6.0. The floor is
// 0.00001, which is -100 dB, and anything below it prints -inf. 0.95 is about -0.45 dB and rounds
// to an unsigned 0.
TEST(FormatGainDb, Examples)
{
    expect_formats(
        {
            {"unity", 1.0f, 2, "0.00"},
            {"just below unity is not negative zero", 0.999999f, 2, "0.00"},
            {"just above unity", 1.000001f, 2, "0.00"},
            {"half", 0.5f, 2, "-6.02"},
            {"silence", 0.0f, 2, "-inf"},
            {"just below the floor", 0.0000099f, 2, "-inf"},
            {"the floor", 0.00001f, 2, "-100.00"},
            {"double", 2.0f, 1, "6.0"},
            {"no decimals", 0.5f, 0, "-6"},
            {"rounds to zero at no decimals", 0.95f, 0, "0"},
        },
        &format_gain_db);
}

TEST(FormatPowerOfTwo, Examples)
{
    // The argument is the exponent: 11 gives 2^11 = 2048, and 31 gives a value above the int32
    // range.
    EXPECT_EQ(format_power_of_two(11), "2048");
    EXPECT_EQ(format_power_of_two(0), "1");
    // 32 gives the same text as 0.
    EXPECT_EQ(format_power_of_two(32), "1");
    EXPECT_EQ(format_power_of_two(31), "2147483648");
    EXPECT_EQ(format_power_of_two(15), "32768");
}

// Each builder returns a callable that takes only the value; the digits passed to the builder
// decide the text.
TEST(Formatters, BuildersCaptureTheirDigits)
{
    EXPECT_EQ((*hz_khz_formatter(2))(1500.0f), "1.50 kHz");
    EXPECT_EQ((*ratio_formatter(1))(0.25f), "1:4.0");
    EXPECT_EQ((*percent_formatter(0))(0.5f), "50");
    EXPECT_EQ((*gain_db_formatter(2))(0.999999f), "0.00");
    EXPECT_EQ((*gain_db_formatter(1))(0.5f), "-6.0");
    EXPECT_EQ((*power_of_two_formatter())(11), "2048");
}

struct ParseCase
{
    const char* text;
    std::optional<float> expected;
};

// ASSERT_EQ on presence returns from this helper when the parser and the case disagree, so *result
// is never read from an empty optional.
void expect_parses(const char* what, const std::vector<ParseCase>& cases,
                   std::optional<float> (*parse)(std::string_view))
{
    for (const ParseCase& c : cases)
    {
        const std::optional<float> result = parse(c.text);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << what << " \"" << c.text << "\"";
        if (c.expected)
        {
            EXPECT_NEAR(*result, *c.expected, example_tolerance) << what << " \"" << c.text << "\"";
        }
    }
}

// "a:b" reads as a divided by b, so 8:2 gives 4. A plain number is taken as the ratio, and spaces
// around either part are allowed. A second colon, or an empty or non-numeric part, is refused.
TEST(ParseRatio, Examples)
{
    expect_parses("ratio",
                  {
                      {"4:1", 4.0f},
                      {"1:4", 0.25f},
                      {"2.5", 2.5f},
                      {"1:x", std::nullopt},
                      {" 8 : 2 ", 4.0f},
                      {"3:1:1", std::nullopt},
                      {"", std::nullopt},
                      {":", std::nullopt},
                  },
                  &parse_ratio);
}

// The number is divided by 100, with or without trailing percent signs and spaces; a bare % has no
// number and is refused.
TEST(ParsePercent, Examples)
{
    expect_parses("percent",
                  {
                      {"50 %", 0.5f},
                      {"50%%", 0.5f},
                      {"50% %", 0.5f},
                      {"%", std::nullopt},
                      {"12.5", 0.125f},
                      {"-100%", -1.0f},
                      {"fifty", std::nullopt},
                  },
                  &parse_percent);
}

// Decibels become linear gain, 10^(dB/20): -6 gives 0.50119 and +3 gives 1.41254. -100 dB reads as
// 0, while -99 reads as about 0.0000112. Only negative infinity is accepted as a gain.
TEST(ParseGainDb, Examples)
{
    expect_parses("gain",
                  {
                      {"-6 dB", 0.50119f},
                      {"0", 1.0f},
                      {"-INF", 0.0f},
                      {"-inf dB", 0.0f},
                      {"-100", 0.0f},
                      {"-99", 0.0000112f},
                      {"+3dBFS", 1.41254f},
                      {"inf", std::nullopt},
                      {"dB", std::nullopt},
                      {"loud", std::nullopt},
                      // NaN is no gain: it reads as silence rather than poisoning the value.
                      {"nan", 0.0f},
                  },
                  &parse_gain_db);
}

// A note name may carry cents after a comma, written as +50 cents, -25ct. or 10c, each scaling the
// pitch by 2^(cents/1200): A4 plus 10 cents is 440 × 2^(10/1200) ≈ 442.55. Hz and kHz suffixes
// ignore case, but a lone k is not kHz, so 1.5k is 1.5. In a comma list, parts before the first
// one that reads are skipped, and later parts that are not cents are ignored.
TEST(ParseHzOrNote, Examples)
{
    expect_parses("frequency",
                  {
                      {"A4", 440.0f},
                      {"a#4", 466.16f},
                      {"C4, +50 cents", 269.29f},
                      {"C4,-25ct.", 257.87f},
                      {"A4,10c", 442.55f},
                      {"440", 440.0f},
                      {"1.5 kHz", 1500.0f},
                      {"1.5KHZ", 1500.0f},
                      {"1.5k", 1.5f},
                      {"2000hz", 2000.0f},
                      {"  100 Hz ", 100.0f},
                      {"x, A4, +0", 440.0f},
                      {"x, A4, nothing", 440.0f},
                      {"440, A4", 440.0f},
                      {"100, nonsense", 100.0f},
                      {"C4", 261.63f},
                      {"Bb4", std::nullopt},
                      {"", std::nullopt},
                      {"kHz", std::nullopt},
                  },
                  &parse_hz_or_note);
}

struct NoteCase
{
    const char* text;
    std::optional<std::int32_t> expected;
};

// The note number is 12 × (octave + 1) plus the semitone from C: C4 is 60, A4 is 60 + 9 = 69, and
// G#9 is 12 × 10 + 8 = 128, which is still accepted. Flats such as Bb4 and a missing or fractional
// octave are refused.
TEST(ParseNoteName, Examples)
{
    const std::vector<NoteCase> cases{
        {"C4", 60},
        {"A4", 69},
        {"C-1", 0},
        {"c#-1", 1},
        {"E 3", 52},
        {"  B3  ", 59},
        {"G#9", 128},
        {"Bb4", std::nullopt},
        {"H4", std::nullopt},
        {"C", std::nullopt},
        {"", std::nullopt},
        {"C#", std::nullopt},
        {"C 4 5", std::nullopt},
        {"C4.5", std::nullopt},
        // Octaves whose note number does not fit in 32 bits are refused, not wrapped.
        {"C2147483647", std::nullopt},
        {"C-2147483648", std::nullopt},
    };
    for (const NoteCase& c : cases)
    {
        EXPECT_EQ(parse_note_name(c.text), c.expected) << "\"" << c.text << "\"";
    }
    EXPECT_EQ((*note_name_parser())("A4"), 69);
}

TEST(ParsePowerOfTwo, Examples)
{
    // 3000 gives 11, the same as 2048, and only whole-number text is read, so 4096.0 is refused.
    const std::vector<NoteCase> cases{
        {"2048", 11},
        {"3000", 11},
        {"1", 0},
        {"4096.0", std::nullopt},
        {"0", std::numeric_limits<std::int32_t>::min()},
        {"-8", 0},
        {"+64", 6},
        {"", std::nullopt},
        {"2147483647", 31},
    };
    for (const NoteCase& c : cases)
    {
        EXPECT_EQ(parse_power_of_two(c.text), c.expected) << "\"" << c.text << "\"";
    }
    EXPECT_EQ((*power_of_two_parser())("1024"), 10);
}

// Parsers see whatever a user types or a host sends; none may crash or read past the text.
TEST(Parsers, BadInputGivesAValueOrNothing)
{
    // 100000 nines and 10000 commas test length and comma splitting. The NUL case is built with an
    // explicit length so the string keeps all four bytes.
    const std::string huge(100000, '9');
    const std::string huge_commas(10000, ',');
    const std::vector<std::string> inputs{
        "",
        " ",
        "\xFF\xFE",
        "\xC2",
        "C\xE2\x80",
        "\xE2\x80\x80",
        "nan",
        "NaN",
        "inf",
        "-infinity",
        "1e999",
        "-1e-999",
        huge,
        "-" + huge,
        huge_commas,
        "A4," + huge,
        std::string("4\0:1", 4),
        ":::",
        "++1",
        "--1",
        "0x10",
    };
    for (const std::string& input : inputs)
    {
        // Results are thrown away: this loop only needs each parser to return.
        static_cast<void>(parse_ratio(input));
        static_cast<void>(parse_percent(input));
        static_cast<void>(parse_gain_db(input));
        static_cast<void>(parse_hz_or_note(input));
        static_cast<void>(parse_note_name(input));
        static_cast<void>(parse_power_of_two(input));
    }
    EXPECT_FALSE(parse_ratio("++1"));
    EXPECT_FALSE(parse_percent("0x10"));
    EXPECT_FALSE(parse_power_of_two(huge));
    // An overflowing number still gives a frequency, as infinity, rather than nothing.
    const std::optional<float> overflow = parse_hz_or_note("1e999");
    ASSERT_TRUE(overflow);
    EXPECT_TRUE(std::isinf(*overflow));
}

} // namespace

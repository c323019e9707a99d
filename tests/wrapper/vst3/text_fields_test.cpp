/*
 * Tests the conversions that fill fixed-size host text fields. copy_to_tchar writes UTF-8 as
 * NUL-terminated UTF-16 cut to the field, copy_to_char8 cuts UTF-8 by bytes, and utf16_to_utf8
 * converts back, refusing a surrogate with no partner. Fields are prefilled, so the tests also see
 * where writing stops.
 */
#include "wrapper/vst3/text_fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{

using vorn::wrapper::vst3::copy_to_char8;
using vorn::wrapper::vst3::copy_to_tchar;
using vorn::wrapper::vst3::utf16_to_utf8;

// Fill value marking field units the conversion did not write.
constexpr char16_t UNTOUCHED = u'#';

TEST(CopyToTchar, WritesCutTerminatedUtf16)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t capacity;
        std::u16string expected; // the written units including the NUL; empty: nothing written
    };
    // A cut keeps capacity - 1 UTF-16 units and a NUL, so a character stored as a surrogate pair
    // loses its low half at capacity 2. Text with a NUL before its end writes nothing, while a
    // final NUL is copied as text and then terminated.
    const Case cases[] = {
        {"fits", "Gain", 8, std::u16string(u"Gain") + u'\0'},
        {"cut to capacity - 1", "Threshold", 4, std::u16string(u"Thr") + u'\0'},
        {"capacity 1 writes a NUL", "Gain", 1, std::u16string(1, u'\0')},
        {"capacity 0 writes nothing", "Gain", 0, u""},
        {"empty text", "", 4, std::u16string(1, u'\0')},
        {"two-byte UTF-8", "\xC3\xA9t\xC3\xA9", 8, std::u16string(u"\u00E9t\u00E9") + u'\0'},
        {"astral as a surrogate pair", "\xF0\x9F\x8E\xB5", 8,
         std::u16string(u"\U0001F3B5") + u'\0'},
        {"a cut may split a surrogate pair", "\xF0\x9F\x8E\xB5", 2,
         std::u16string(1, char16_t{0xD83C}) + u'\0'},
        {"embedded NUL writes nothing", std::string("a\0b", 3), 8, u""},
        {"trailing NUL is allowed", std::string("ab\0", 3), 8, std::u16string(u"ab\0\0", 4)},
        {"invalid UTF-8 becomes U+FFFD", "a\xFF", 8, std::u16string(u"a\uFFFD") + u'\0'},
    };
    for (const auto& row : cases)
    {
        std::array<char16_t, 16> field;
        field.fill(UNTOUCHED);
        // first(capacity) bounds the write. The check below shows the unit just past the expected
        // output still holds the fill.
        copy_to_tchar(std::span(field).first(row.capacity), row.text);
        const std::u16string written(field.data(), row.expected.size());
        EXPECT_EQ(written, row.expected) << row.name;
        EXPECT_EQ(field[row.expected.size()], UNTOUCHED) << row.name;
    }
}

TEST(CopyToChar8, CutsByBytes)
{
    std::array<char, 4> field;
    field.fill('#');
    // "é" is two bytes; three fit, so the cut splits the second "é".
    copy_to_char8(field, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(std::string(field.data(), 4), std::string("\xC3\xA9\xC3\0", 4));

    std::array<char, 300> url;
    const std::string long_url(300, 'u');
    // 256 bytes of room hold 255 'u' and the terminating NUL; the rest of the longer text is
    // dropped.
    copy_to_char8(std::span(url).first(256), long_url);
    EXPECT_EQ(std::string(url.data()), std::string(255, 'u'));
}

TEST(Utf16ToUtf8, JoinsPairsAndRefusesLoneSurrogates)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"ascii", u"-6.5 dB", "-6.5 dB"},
        {"empty", u"", ""},
        {"bmp", u"\u00E9", "\xC3\xA9"},
        {"pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {"lone high", std::u16string(1, char16_t{0xD800}) + u"x", std::nullopt},
        {"lone low", std::u16string(1, char16_t{0xDC00}), std::nullopt},
        {"high at the end", std::u16string(1, char16_t{0xDBFF}), std::nullopt},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(utf16_to_utf8(row.text.c_str()), row.expected) << row.name;
    }
}

} // namespace

/*
 * Recognises Unicode white space in UTF-8 byte strings. ASCII space and tab through carriage
 * return are matched by one byte test, and the listed multi-byte characters by comparing whole
 * byte sequences. Trimming removes one recognised character at a time, first from the front and
 * then from the back, until none matches. Searching tests the prefix at each byte position in
 * turn.
 */
#include "formatters/text_trim.hpp"

#include <array>

namespace vorn::formatters
{
namespace
{

// The UTF-8 forms of the non-ASCII white-space characters: U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr std::array<std::string_view, 19> multi_byte_white_space{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Tab, line feed, vertical tab, form feed and carriage return are the contiguous codes '\t'..'\r'.
bool is_ascii_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Gives the byte length of the white-space character that starts `text`, or 0 when there is none;
// the trimming loop stops on 0.
std::size_t white_space_prefix(std::string_view text)
{
    if (text.empty())
    {
        return 0;
    }
    if (is_ascii_white_space(text.front()))
    {
        return 1;
    }
    for (const std::string_view space : multi_byte_white_space)
    {
        if (text.starts_with(space))
        {
            return space.size();
        }
    }
    return 0;
}

// Mirrors white_space_prefix at the end. A multi-byte match needs the whole sequence, so a
// truncated sequence stays in place.
std::size_t white_space_suffix(std::string_view text)
{
    if (text.empty())
    {
        return 0;
    }
    if (is_ascii_white_space(text.back()))
    {
        return 1;
    }
    for (const std::string_view space : multi_byte_white_space)
    {
        if (text.ends_with(space))
        {
            return space.size();
        }
    }
    return 0;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    // Each pass strips one character. For example, " \t x " loses two bytes in front and one at
    // the back, leaving "x".
    for (std::size_t n = white_space_prefix(text); n != 0; n = white_space_prefix(text))
    {
        text.remove_prefix(n);
    }
    for (std::size_t n = white_space_suffix(text); n != 0; n = white_space_suffix(text))
    {
        text.remove_suffix(n);
    }
    return text;
}

std::optional<WhiteSpaceMatch> find_white_space(std::string_view text)
{
    // Returns the first byte position where white_space_prefix matches; empty text, or text with
    // no match, gives nullopt.
    for (std::size_t position = 0; position < text.size(); ++position)
    {
        const std::size_t length = white_space_prefix(text.substr(position));
        if (length != 0)
        {
            return WhiteSpaceMatch{position, length};
        }
    }
    return std::nullopt;
}

} // namespace vorn::formatters

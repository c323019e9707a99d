/*
 * Decoding, validation, repair and boundary stepping for UTF-8. decode_utf8 checks one sequence;
 * first_invalid_utf8, valid_utf8 and decode_utf8_or_replacement loop over it or fall back from it.
 * append_utf8 encodes in the other direction, and the boundary functions step over continuation
 * bytes without decoding.
 */
#include "vorn_log/utf8.hpp"

#include <algorithm>

namespace vorn_log
{
namespace
{

bool is_continuation(unsigned char byte)
{
    // Continuation bytes have the top bits 10, that is 0x80 to 0xBF.
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t index) noexcept
{
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80U)
    {
        return DecodedChar{lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0; // below this the form is overlong
    // The lead byte's pattern sets length, payload bits and smallest. Example: C3 A9: C3 matches
    // 110xxxxx, so length 2 and payload 0x03; A9 adds 0x29, giving (0x03 << 6) | 0x29 = 0xE9, at
    // least 0x80, so the result is U+00E9 with length 2.
    if ((lead & 0xE0U) == 0xC0U)
    {
        length = 2;
        code_point = lead & 0x1FU;
        smallest = 0x80;
    }
    else if ((lead & 0xF0U) == 0xE0U)
    {
        length = 3;
        code_point = lead & 0x0FU;
        smallest = 0x800;
    }
    else if ((lead & 0xF8U) == 0xF0U)
    {
        length = 4;
        code_point = lead & 0x07U;
        smallest = 0x10000;
    }
    else
    {
        // A continuation byte, or any byte from 0xF8 up, starts no sequence.
        return std::nullopt;
    }
    // The index < size precondition keeps this subtraction from wrapping.
    if (text.size() - index < length)
    {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[index + i]);
        if (!is_continuation(byte))
        {
            return std::nullopt;
        }
        code_point = (code_point << 6U) | (byte & 0x3FU);
    }
    constexpr char32_t surrogates_begin = 0xD800;
    constexpr char32_t surrogates_end = 0xE000;
    constexpr char32_t last_code_point = 0x10FFFF;
    // Overlong example: C0 80 decodes to 0, below 0x80, and is refused. Leads 0xF5 to 0xF7 pass
    // the mask but give values above 0x10FFFF.
    if (code_point < smallest || code_point > last_code_point ||
        (code_point >= surrogates_begin && code_point < surrogates_end))
    {
        return std::nullopt;
    }
    return DecodedChar{code_point, length};
}

DecodedChar decode_utf8_or_replacement(std::string_view text, std::size_t index) noexcept
{
    // A failed decode consumes one byte, so the caller resumes at the next byte.
    return decode_utf8(text, index).value_or(DecodedChar{replacement_code_point, 1});
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept
{
    std::size_t index = 0;
    while (index < text.size())
    {
        const std::optional<DecodedChar> decoded = decode_utf8(text, index);
        if (!decoded)
        {
            // The lead byte's position, not that of the bad continuation byte.
            return index;
        }
        index += decoded->length;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view text) noexcept
{
    return !first_invalid_utf8(text).has_value();
}

std::string valid_utf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size())
    {
        const std::optional<DecodedChar> decoded = decode_utf8(text, index);
        if (!decoded)
        {
            // Each bad byte gets its own U+FFFD and the scan restarts one byte later, so the first
            // two bytes of a three-byte sequence, cut off at the end, become two replacements.
            valid += replacement_character;
            ++index;
        }
        else
        {
            valid += text.substr(index, decoded->length);
            index += decoded->length;
        }
    }
    return valid;
}

void append_utf8(std::string& out, char32_t code_point)
{
    // Example: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). Surrogates and values above
    // U+10FFFF are not checked here.
    if (code_point < 0x80)
    {
        out.push_back(static_cast<char>(code_point));
    }
    else if (code_point < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
    else if (code_point < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::size_t next_boundary(std::string_view text, std::size_t index) noexcept
{
    if (index >= text.size())
    {
        // At or past the end the result is the size.
        return text.size();
    }
    ++index;
    while (index < text.size() && is_continuation(static_cast<unsigned char>(text[index])))
    {
        ++index;
    }
    return index;
}

std::size_t previous_boundary(std::string_view text, std::size_t index) noexcept
{
    if (index == 0)
    {
        return 0;
    }
    // Clamped to the size, stepped back one byte, then back over continuation bytes; it stops at 0
    // even when text[0] is a continuation byte.
    index = std::min(index, text.size()) - 1;
    while (index > 0 && is_continuation(static_cast<unsigned char>(text[index])))
    {
        --index;
    }
    return index;
}

bool is_boundary(std::string_view text, std::size_t index) noexcept
{
    // An index past the end is no boundary.
    return index == text.size() ||
           (index < text.size() && !is_continuation(static_cast<unsigned char>(text[index])));
}

} // namespace vorn_log

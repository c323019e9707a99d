/*
 * Decodes and validates UTF-8. valid_utf8 walks the text with decode_utf8, copying each
 * well-formed sequence and putting U+FFFD for each byte that starts none. The boundary functions
 * only skip continuation bytes, so they rely on text already passed through valid_utf8.
 */
#include "vorn_ui/text/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace vorn::ui::text
{
namespace
{

bool is_continuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx.
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80U)
    {
        return DecodedChar{lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0; // below this the form is overlong
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give two, three and four bytes; a continuation
    // byte or 0xF8 and above as lead falls to the else.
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
        return std::nullopt;
    }
    // Written as a subtraction so it cannot overflow; relies on index < size.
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
        // For E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        code_point = (code_point << 6U) | (byte & 0x3FU);
    }
    constexpr char32_t surrogates_begin = 0xD800;
    constexpr char32_t surrogates_end = 0xE000;
    constexpr char32_t last_code_point = 0x10FFFF;
    // C0 80 decodes to 0, below the smallest 0x80 of two-byte forms, and is rejected as overlong.
    if (code_point < smallest || code_point > last_code_point ||
        (code_point >= surrogates_begin && code_point < surrogates_end))
    {
        return std::nullopt;
    }
    return DecodedChar{code_point, length};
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
            valid += replacement_character;
            // Advancing one byte retries the bytes after it, so each continuation byte of a
            // cut-off sequence becomes its own U+FFFD.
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

std::size_t next_boundary(std::string_view text, std::size_t index)
{
    if (index >= text.size())
    {
        return text.size();
    }
    ++index;
    while (index < text.size() && is_continuation(static_cast<unsigned char>(text[index])))
    {
        ++index;
    }
    return index;
}

std::size_t previous_boundary(std::string_view text, std::size_t index)
{
    if (index == 0)
    {
        return 0;
    }
    // The min makes an index past the end step back from the end.
    index = std::min(index, text.size()) - 1;
    while (index > 0 && is_continuation(static_cast<unsigned char>(text[index])))
    {
        --index;
    }
    return index;
}

bool is_boundary(std::string_view text, std::size_t index)
{
    return index == text.size() ||
           (index < text.size() && !is_continuation(static_cast<unsigned char>(text[index])));
}

} // namespace vorn::ui::text

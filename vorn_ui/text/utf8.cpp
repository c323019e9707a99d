#include "vorn_ui/text/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace vorn::ui::text
{
namespace
{

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid sequence at the start of `text`, or 0 when there is none.
std::size_t sequence_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U)
    {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    std::uint32_t smallest = 0; // below this the form is overlong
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
        return 0;
    }
    if (text.size() < length)
    {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte))
        {
            return 0;
        }
        code_point = (code_point << 6U) | (byte & 0x3FU);
    }
    constexpr std::uint32_t surrogates_begin = 0xD800;
    constexpr std::uint32_t surrogates_end = 0xE000;
    constexpr std::uint32_t last_code_point = 0x10FFFF;
    if (code_point < smallest || code_point > last_code_point ||
        (code_point >= surrogates_begin && code_point < surrogates_end))
    {
        return 0;
    }
    return length;
}

} // namespace

std::string valid_utf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size())
    {
        const std::size_t length = sequence_length(text.substr(index));
        if (length == 0)
        {
            valid += replacement_character;
            ++index;
        }
        else
        {
            valid += text.substr(index, length);
            index += length;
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

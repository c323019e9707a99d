#include "vorn_log/utf8.hpp"

#include <cstdint>

namespace vorn_log
{
namespace
{

// Length of the UTF-8 sequence starting at `text[i]`, or 0 when it is not a valid one (overlong
// forms, surrogates and values above U+10FFFF are invalid).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const auto continuation = [&](std::size_t k)
    { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80)
    {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        return continuation(i + 1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        if (!continuation(i + 1) || !continuation(i + 2))
        {
            return 0;
        }
        const std::uint8_t second = byte(i + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
        {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
        {
            return 0;
        }
        const std::uint8_t second = byte(i + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        {
            return 0;
        }
        return 4;
    }
    return 0;
}

} // namespace

bool is_valid_utf8(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0)
        {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace vorn_log

#include "wrapper/vst3/text_fields.hpp"

#include <algorithm>
#include <cstdint>

namespace vorn::wrapper::vst3
{
namespace
{

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes one code point starting at `text[index]` and advances `index`; invalid or truncated
// sequences, overlong forms and surrogates decode as U+FFFD, one byte at a time.
char32_t decode_utf8(std::string_view text, std::size_t& index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    ++index;
    if (lead < 0x80)
    {
        return lead;
    }
    std::size_t extra = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        code_point = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        code_point = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        code_point = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return REPLACEMENT_CHARACTER;
    }
    if (index + extra > text.size())
    {
        return REPLACEMENT_CHARACTER;
    }
    for (std::size_t i = 0; i < extra; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[index + i]);
        if ((byte & 0xC0) != 0x80)
        {
            return REPLACEMENT_CHARACTER;
        }
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
    {
        return REPLACEMENT_CHARACTER;
    }
    index += extra;
    return code_point;
}

std::u16string to_utf16(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size())
    {
        const char32_t code_point = decode_utf8(text, index);
        if (code_point >= 0x10000)
        {
            const char32_t offset = code_point - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(code_point));
        }
    }
    return units;
}

void append_utf8(std::string& out, char32_t code_point)
{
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

} // namespace

bool is_valid_utf8(std::string_view text)
{
    std::size_t index = 0;
    while (index < text.size())
    {
        const std::size_t start = index;
        if (decode_utf8(text, index) == REPLACEMENT_CHARACTER &&
            text.substr(start, 3) != "\xEF\xBF\xBD")
        {
            return false;
        }
    }
    return true;
}

void copy_to_tchar(std::span<char16_t> destination, std::string_view text)
{
    if (destination.empty())
    {
        return;
    }
    const std::u16string units = to_utf16(text);
    const auto nul = units.find(u'\0');
    if (nul != std::u16string::npos && nul + 1 != units.size())
    {
        return;
    }
    const std::size_t count = std::min(destination.size() - 1, units.size());
    std::copy_n(units.begin(), count, destination.begin());
    destination[count] = u'\0';
}

void copy_to_char8(std::span<char> destination, std::string_view text)
{
    if (destination.empty())
    {
        return;
    }
    const std::size_t count = std::min(destination.size() - 1, text.size());
    std::copy_n(text.begin(), count, destination.begin());
    destination[count] = '\0';
}

std::optional<std::string> utf16_to_utf8(const char16_t* text)
{
    std::string out;
    for (std::size_t i = 0; text[i] != u'\0'; ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            const char16_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
            {
                return std::nullopt;
            }
            append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            return std::nullopt;
        }
        else
        {
            append_utf8(out, unit);
        }
    }
    return out;
}

} // namespace vorn::wrapper::vst3

/*
 * Converts text between the UTF-8 the wrapper keeps and the UTF-16 that VST3 records use. to_utf16
 * decodes one sequence at a time and emits each code point as one unit or as a surrogate pair.
 * copy_to_tchar writes that result into a fixed field, cut to fit and closed by a NUL, and
 * copy_to_char8 does the same by bytes. utf16_to_utf8 walks a host's NUL-terminated text, joining
 * pairs and giving up on a lone surrogate.
 */
#include "wrapper/vst3/text_fields.hpp"

#include "vorn_log/utf8.hpp"

#include <algorithm>

namespace vorn::wrapper::vst3
{
namespace
{

// Each byte that starts no valid sequence becomes one U+FFFD.
std::u16string to_utf16(std::string_view text)
{
    std::u16string units;
    // For valid UTF-8, a sequence of one to three bytes gives one unit and a four-byte one gives
    // two, so the byte count bounds the units.
    units.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size())
    {
        const auto [code_point, length] = vorn_log::decode_utf8_or_replacement(text, index);
        index += length;
        if (code_point >= 0x10000)
        {
            // Example: U+1F600 has offset 0xF600; 0xF600 >> 10 is 0x3D, giving the high unit
            // 0xD83D, and its low ten bits, 0x200, give 0xDE00.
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

} // namespace

void copy_to_tchar(std::span<char16_t> destination, std::string_view text)
{
    if (destination.empty())
    {
        return;
    }
    const std::u16string units = to_utf16(text);
    const auto nul = units.find(u'\0');
    // A NUL as the last unit is accepted. An earlier one would hide the rest of the text, so the
    // field is left untouched.
    if (nul != std::u16string::npos && nul + 1 != units.size())
    {
        return;
    }
    // Example: a field of 4 and "abcdef" copy "abc" and put the NUL at index 3; a field of 1 gets
    // only the NUL.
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
    // The same cut by bytes: a field of 8 and "Parameter" hold "Paramet" and a NUL; a multi-byte
    // sequence may be split.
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
            // A high surrogate just before the terminator reads the NUL as its partner, which
            // fails the range check, so nothing past the end is read.
            const char16_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
            {
                return std::nullopt;
            }
            vorn_log::append_utf8(out,
                                  0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            return std::nullopt;
        }
        else
        {
            vorn_log::append_utf8(out, unit);
        }
    }
    return out;
}

} // namespace vorn::wrapper::vst3

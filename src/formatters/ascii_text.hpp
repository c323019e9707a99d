#pragma once

#include <algorithm>
#include <string_view>

namespace vorn::formatters
{

[[nodiscard]] constexpr char to_ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte-wise equality with ASCII letters compared case-insensitively.
[[nodiscard]] constexpr bool equals_ignore_ascii_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

// `text` without every trailing byte that is one of `bytes`.
[[nodiscard]] constexpr std::string_view strip_trailing(std::string_view text,
                                                        std::string_view bytes)
{
    const std::size_t last = text.find_last_not_of(bytes);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// `text` without every leading byte that is one of `bytes`.
[[nodiscard]] constexpr std::string_view strip_leading(std::string_view text,
                                                       std::string_view bytes)
{
    const std::size_t first = text.find_first_not_of(bytes);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

} // namespace vorn::formatters

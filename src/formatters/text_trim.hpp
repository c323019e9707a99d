#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn::formatters
{

// `text` without Unicode white space at either end. Bytes that are not valid UTF-8 white space
// (including broken sequences) end the trimming, so any byte string is safe to pass.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Where the first Unicode white-space character of `text` starts and how many bytes it takes.
struct WhiteSpaceMatch
{
    std::size_t position = 0;
    std::size_t length = 0;
};
[[nodiscard]] std::optional<WhiteSpaceMatch> find_white_space(std::string_view text);

} // namespace vorn::formatters

#pragma once

#include <string_view>

namespace vorn::formatters
{

// `text` without Unicode white space at either end. Bytes that are not valid UTF-8 white space
// (including broken sequences) end the trimming, so any byte string is safe to pass.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

} // namespace vorn::formatters

#pragma once

#include <string_view>

namespace vorn_log
{

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

} // namespace vorn_log

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::ui::text
{

// The UTF-8 the text code works on: text from outside passes valid_utf8 once, and every later
// byte index lies on a code-point boundary.

// U+FFFD REPLACEMENT CHARACTER, which stands for every byte that starts no valid sequence.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// `text` with each byte that starts no valid UTF-8 sequence (overlong forms, surrogates and
// values above U+10FFFF are invalid) replaced by U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);

// In valid UTF-8: the start of the code point after the one at `index` (the size at the end),
// and the start of the one before (0 at the start). `index` must be a boundary.
[[nodiscard]] std::size_t next_boundary(std::string_view text, std::size_t index);
[[nodiscard]] std::size_t previous_boundary(std::string_view text, std::size_t index);
// Whether `index` starts a code point or is the end of `text`.
[[nodiscard]] bool is_boundary(std::string_view text, std::size_t index);

} // namespace vorn::ui::text

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ui::text
{

// The UTF-8 the text code works on: text from outside passes valid_utf8 once, and every later
// byte index lies on a code-point boundary.

// U+FFFD REPLACEMENT CHARACTER, which stands for every byte that starts no valid sequence.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// A code point and the bytes its UTF-8 sequence takes.
struct DecodedChar
{
    char32_t code = 0;
    std::size_t length = 0;
};

// The well-formed UTF-8 sequence at `index` (< size); none for a stray or cut-off byte, an
// overlong form, a surrogate or a value beyond U+10FFFF.
[[nodiscard]] std::optional<DecodedChar> decode_utf8(std::string_view text, std::size_t index);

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

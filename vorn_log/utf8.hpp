#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The project's one UTF-8 decoder and what is built on it. It lives here, in the lowest library,
// so that the framework, the toolkit and the logger all share it. Well-formed means: no stray or
// cut-off bytes, no overlong forms, no surrogates, nothing above U+10FFFF. Callers choose what
// happens to ill-formed input: refuse it (is_valid_utf8), find it (first_invalid_utf8) or
// replace it byte by byte (valid_utf8, or decode_utf8_or_replacement one code point at a time).

namespace vorn_log
{

// U+FFFD REPLACEMENT CHARACTER, which stands for every byte that starts no valid sequence.
inline constexpr char32_t replacement_code_point = 0xFFFD;
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// A code point and the bytes its UTF-8 sequence takes.
struct DecodedChar
{
    char32_t code = 0;
    std::size_t length = 0;
};

// The well-formed UTF-8 sequence at `index` (< size); none for a stray or cut-off byte, an
// overlong form, a surrogate or a value beyond U+10FFFF.
[[nodiscard]] std::optional<DecodedChar> decode_utf8(std::string_view text,
                                                     std::size_t index) noexcept;

// The sequence at `index` (< size), or U+FFFD with length 1 when the byte there starts none.
[[nodiscard]] DecodedChar decode_utf8_or_replacement(std::string_view text,
                                                     std::size_t index) noexcept;

// Whether `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// The index of the first byte of `text` that starts no valid sequence; none when it is valid.
[[nodiscard]] std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept;

// `text` with each byte that starts no valid sequence replaced by U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);

// Appends the UTF-8 sequence of `code_point` (a scalar value: no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// In valid UTF-8: the start of the code point after the one at `index` (the size at the end),
// and the start of the one before (0 at the start). `index` must be a boundary.
[[nodiscard]] std::size_t next_boundary(std::string_view text, std::size_t index) noexcept;
[[nodiscard]] std::size_t previous_boundary(std::string_view text, std::size_t index) noexcept;
// Whether `index` starts a code point or is the end of `text`.
[[nodiscard]] bool is_boundary(std::string_view text, std::size_t index) noexcept;

} // namespace vorn_log

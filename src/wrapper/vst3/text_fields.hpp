#pragma once

// Writing texts into the fixed-size fields of VST3 records, and reading the host's UTF-16 texts.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn::wrapper::vst3
{

// Writes `text` (UTF-8) as UTF-16 into `destination`: at most size − 1 units, then a NUL (a cut
// may split a surrogate pair). Writes nothing when the destination is empty or when the text
// holds a NUL anywhere but at its very end. Invalid UTF-8 becomes U+FFFD.
void copy_to_tchar(std::span<char16_t> destination, std::string_view text);

// Writes at most size − 1 bytes of `text` into an 8-bit field, then a NUL; the cut is by bytes.
void copy_to_char8(std::span<char> destination, std::string_view text);

// The NUL-terminated UTF-16 text at `text` as UTF-8, surrogate pairs joined; absent when it
// holds an unpaired surrogate.
[[nodiscard]] std::optional<std::string> utf16_to_utf8(const char16_t* text);

} // namespace vorn::wrapper::vst3

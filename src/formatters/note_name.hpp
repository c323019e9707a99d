#pragma once

#include "params/text_to_value.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::formatters
{

// The MIDI note number of a note name with its octave: "C4" is 60, "A4" 69, "C-1" 0, "E 3" 52.
// Sharps only ("C#", not "Db"); letters in any case. Nothing for anything else, including numbers
// beyond the i32 range.
[[nodiscard]] std::optional<std::int32_t> parse_note_name(std::string_view text);
[[nodiscard]] params::TextToValue<std::int32_t> note_name_parser();

} // namespace vorn::formatters

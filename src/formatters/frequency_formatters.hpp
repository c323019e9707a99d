#pragma once

#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// Below 1000: the value with `digits` decimals and " Hz"; otherwise (also NaN) the value in kHz
// with at least one decimal and " kHz".
[[nodiscard]] std::string format_hz_khz(float hz, std::size_t digits);
[[nodiscard]] params::ValueToText<float> hz_khz_formatter(std::size_t digits);

// A frequency in Hz from a note name ("A4", "C#3"), a note name with cents ("C4, +50 cents"), or
// a number with an optional "Hz" or "kHz" suffix ("1.5 kHz"); nothing when none of them reads.
[[nodiscard]] std::optional<float> parse_hz_or_note(std::string_view text);
[[nodiscard]] params::TextToValue<float> hz_or_note_parser();

} // namespace vorn::formatters

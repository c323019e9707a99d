#pragma once

#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// A linear gain in dB with `digits` decimals: "-inf" below 0.00001, and a value that rounds to
// zero is written without a minus sign ("0.00", never "-0.00").
[[nodiscard]] std::string format_gain_db(float gain, std::size_t digits);
[[nodiscard]] params::ValueToText<float> gain_db_formatter(std::size_t digits);

// dB text ("-6 dB", "+3dBFS", "-inf") to a linear gain; -100 dB and below give 0.
[[nodiscard]] std::optional<float> parse_gain_db(std::string_view text);
[[nodiscard]] params::TextToValue<float> gain_db_parser();

} // namespace vorn::formatters

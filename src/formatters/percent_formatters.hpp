#pragma once

#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// The fraction times 100 with `digits` decimals, without a percent sign (the parameter's unit
// "%" supplies it).
[[nodiscard]] std::string format_percent(float fraction, std::size_t digits);
[[nodiscard]] params::ValueToText<float> percent_formatter(std::size_t digits);

// "50 %" and "50%%" give 0.5.
[[nodiscard]] std::optional<float> parse_percent(std::string_view text);
[[nodiscard]] params::TextToValue<float> percent_parser();

} // namespace vorn::formatters

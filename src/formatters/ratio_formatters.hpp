/*
 * Declares the float ratio formatter and parser and the factories that wrap them for parameters.
 */
#pragma once

#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// From 1 up: "4.0:1"; below 1 (also NaN): "1:4.0".
[[nodiscard]] std::string format_ratio(float ratio, std::size_t digits);
// Each call builds a new shared formatter that captures `digits`.
[[nodiscard]] params::ValueToText<float> ratio_formatter(std::size_t digits);

// "4:1" gives 4, "1:4" 0.25, "2.5" 2.5.
[[nodiscard]] std::optional<float> parse_ratio(std::string_view text);
[[nodiscard]] params::TextToValue<float> ratio_parser();

} // namespace vorn::formatters

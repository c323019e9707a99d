#pragma once

#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// The decimal value of 2^exponent (exponent taken mod 32): 11 gives "2048".
[[nodiscard]] std::string format_power_of_two(std::int32_t exponent);
[[nodiscard]] params::ValueToText<std::int32_t> power_of_two_formatter();

// The exponent of a decimal integer, rounded down: "2048" and "3000" give 11; "0" gives the
// smallest i32 and a negative number 0.
[[nodiscard]] std::optional<std::int32_t> parse_power_of_two(std::string_view text);
[[nodiscard]] params::TextToValue<std::int32_t> power_of_two_parser();

} // namespace vorn::formatters

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::formatters
{

// Reads a whole text as a decimal f32: optional sign, digits, optional fraction and exponent, or
// "inf", "infinity" or "nan" in any letter case. Values beyond the f32 range become infinities,
// values too small become zeros. Anything else (including surrounding white space) gives nothing.
[[nodiscard]] std::optional<float> parse_f32(std::string_view text);

// Reads a whole text as a decimal i32 with an optional sign; out-of-range values give nothing.
[[nodiscard]] std::optional<std::int32_t> parse_i32(std::string_view text);

// `value` rounded to exactly `digits` decimals (no point when `digits` is 0), with a leading minus
// sign for negative values that do not round to zero: never "-0.00".
[[nodiscard]] std::string fixed_text(float value, std::size_t digits);

// The shortest decimal text that reads back as the same f32, in positional notation without an
// exponent ("1" for 1.0, "0.25" for 0.25); a negative zero shows as "0".
[[nodiscard]] std::string shortest_text(float value);

} // namespace vorn::formatters

#pragma once

#include "params/value_to_text.hpp"

#include <cstddef>
#include <string>

namespace glossomber
{

// The display text of `value` with `digits` decimals. A value that rounds to zero at that
// precision shows as zero, so no "-0.00" appears; any other value is printed from the value itself
// (0.125 shows as "0.12", the exact tie rounding to even), not from its rounded form.
[[nodiscard]] std::string format_rounded(float value, std::size_t digits);

// A shared formatter calling format_rounded with `digits` decimals.
[[nodiscard]] vorn::params::ValueToText<float> rounded_formatter(std::size_t digits);

} // namespace glossomber

/*
 * Shows an integer exponent as the power of two it stands for, and reads a number back as its
 * base-two logarithm. The factories wrap both functions in shared callables for parameters.
 */
#include "formatters/power_of_two_formatters.hpp"

#include "formatters/number_text.hpp"
#include "params/numeric_conversion.hpp"

#include <cmath>
#include <memory>

namespace vorn::formatters
{

std::string format_power_of_two(std::int32_t exponent)
{
    // The exponent is taken modulo 32 as an unsigned value, so 10 gives "1024" and 33 gives "2".
    const auto shift = static_cast<std::uint32_t>(exponent) % 32u;
    return std::to_string(std::uint32_t{1} << shift);
}

params::ValueToText<std::int32_t> power_of_two_formatter()
{
    return std::make_shared<const std::function<std::string(std::int32_t)>>(&format_power_of_two);
}

std::optional<std::int32_t> parse_power_of_two(std::string_view text)
{
    // "1024" gives log2 of 1024.0, which is 10.
    const std::optional<std::int32_t> number = parse_i32(text);
    if (!number)
    {
        return std::nullopt;
    }
    // log2(0) is -inf (the smallest i32); a negative number gives NaN (0).
    return params::saturate_to_i32(std::log2(static_cast<float>(*number)));
}

params::TextToValue<std::int32_t> power_of_two_parser()
{
    return std::make_shared<const std::function<std::optional<std::int32_t>(std::string_view)>>(
        &parse_power_of_two);
}

} // namespace vorn::formatters

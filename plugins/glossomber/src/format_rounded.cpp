#include "format_rounded.hpp"

#include "formatters/number_text.hpp"

#include <cmath>
#include <functional>
#include <memory>

namespace glossomber
{
namespace
{

// Half away from zero by truncation; the offset just below 0.5 keeps values a hair under a tie
// from rounding up through the addition.
float round_half_away(float scaled)
{
    constexpr float almost_half = 0.49999997F;
    return std::trunc(scaled >= 0.0F ? scaled + almost_half : scaled - almost_half);
}

float power_of_ten(std::size_t digits)
{
    float scale = 1.0F;
    for (std::size_t i = 0; i < digits; ++i)
    {
        scale *= 10.0F;
    }
    return scale;
}

} // namespace

std::string format_rounded(float value, std::size_t digits)
{
    const float scale = power_of_ten(digits);
    const float rounded = round_half_away(value * scale) / scale;
    return vorn::formatters::fixed_text(rounded == 0.0F ? 0.0F : value, digits);
}

vorn::params::ValueToText<float> rounded_formatter(std::size_t digits)
{
    return std::make_shared<const std::function<std::string(float)>>(
        [digits](float value) { return format_rounded(value, digits); });
}

} // namespace glossomber

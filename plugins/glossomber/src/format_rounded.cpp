#include "format_rounded.hpp"

#include <charconv>
#include <cmath>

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

std::string fixed(float value, int digits)
{
    // Enough for any float in fixed notation with a sane number of decimals.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return {text, result.ptr};
}

} // namespace

std::string format_rounded(float value, int digits)
{
    float scale = 1.0F;
    for (int i = 0; i < digits; ++i)
    {
        scale *= 10.0F;
    }
    const float rounded = round_half_away(value * scale) / scale;
    return fixed(rounded == 0.0F ? 0.0F : value, digits);
}

} // namespace glossomber

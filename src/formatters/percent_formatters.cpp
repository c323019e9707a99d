/*
 * Shows a fraction as its percentage number and reads such a number back by dividing by 100. The
 * factories wrap both functions in shared callables for parameters.
 */
#include "formatters/percent_formatters.hpp"

#include "formatters/ascii_text.hpp"
#include "formatters/number_text.hpp"

#include <memory>

namespace vorn::formatters
{
namespace
{

constexpr float percent_per_unit = 100.0f;

} // namespace

std::string format_percent(float fraction, std::size_t digits)
{
    // 0.256 with one decimal gives "25.6".
    return fixed_text(fraction * percent_per_unit, digits);
}

params::ValueToText<float> percent_formatter(std::size_t digits)
{
    return std::make_shared<const std::function<std::string(float)>>(
        [digits](float fraction) { return format_percent(fraction, digits); });
}

std::optional<float> parse_percent(std::string_view text)
{
    // Trailing spaces and percent signs go first, so "-12.5 %" reads -12.5 and gives -0.125.
    const std::optional<float> percent = parse_f32(strip_trailing(text, " %"));
    if (!percent)
    {
        return std::nullopt;
    }
    return *percent / percent_per_unit;
}

params::TextToValue<float> percent_parser()
{
    return std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
        &parse_percent);
}

} // namespace vorn::formatters

/*
 * Converts between float ratios and "a:b" text. Values of 1 or more print as "x:1", and smaller
 * ones print as "1:x" with x the reciprocal; NaN fails the comparison and takes the "1:x" branch.
 * Parsing splits at the first colon and divides the two trimmed sides. Text without a colon, or
 * with a side that does not parse, falls back to parse_f32 on the whole trimmed text. The factory
 * functions wrap these in shared immutable std::function objects for the parameter code.
 */
#include "formatters/ratio_formatters.hpp"

#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <memory>

namespace vorn::formatters
{

std::string format_ratio(float ratio, std::size_t digits)
{
    if (ratio >= 1.0f)
    {
        return fixed_text(ratio, digits) + ":1";
    }
    // Example: 0.25 gives 1 / 0.25 = 4, printed by fixed_text with `digits` decimals after "1:".
    return "1:" + fixed_text(1.0f / ratio, digits);
}

params::ValueToText<float> ratio_formatter(std::size_t digits)
{
    // The lambda copies `digits`, so each formatter keeps the precision it was built with.
    return std::make_shared<const std::function<std::string(float)>>(
        [digits](float ratio) { return format_ratio(ratio, digits); });
}

std::optional<float> parse_ratio(std::string_view text)
{
    const std::string_view trimmed = trim_white_space(text);
    // Only the first colon splits, so "8 : 2" gives 8 / 2 = 4.
    if (const std::size_t colon = trimmed.find(':'); colon != std::string_view::npos)
    {
        const std::optional<float> left = parse_f32(trim_white_space(trimmed.substr(0, colon)));
        const std::optional<float> right = parse_f32(trim_white_space(trimmed.substr(colon + 1)));
        if (left && right)
        {
            return *left / *right;
        }
    }
    return parse_f32(trimmed);
}

params::TextToValue<float> ratio_parser()
{
    // parse_ratio keeps no state, so a plain function pointer is enough.
    return std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
        &parse_ratio);
}

} // namespace vorn::formatters

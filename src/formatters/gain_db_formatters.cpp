#include "formatters/gain_db_formatters.hpp"

#include "formatters/ascii_text.hpp"
#include "formatters/number_text.hpp"

#include <cmath>
#include <memory>

namespace vorn::formatters
{
namespace
{

// Gains below -100 dB are shown as silence.
constexpr float silence_gain = 0.00001f;
constexpr float silence_db = -100.0f;

// 10^digits by integer exponentiation, as the rounding test's scale.
float decimal_scale(std::size_t digits)
{
    float scale = 1.0f;
    for (std::size_t i = 0; i < digits; ++i)
    {
        scale *= 10.0f;
    }
    return scale;
}

std::string format_with_scale(float gain, std::size_t digits, float scale)
{
    if (gain < silence_gain)
    {
        return "-inf";
    }
    const float db = 20.0f * std::log10(gain);
    // A value that rounds to zero would otherwise show as "-0.00".
    if (std::round(db * scale) == 0.0f)
    {
        return fixed_text(0.0f, digits);
    }
    return fixed_text(db, digits);
}

} // namespace

std::string format_gain_db(float gain, std::size_t digits)
{
    return format_with_scale(gain, digits, decimal_scale(digits));
}

params::ValueToText<float> gain_db_formatter(std::size_t digits)
{
    const float scale = decimal_scale(digits);
    return std::make_shared<const std::function<std::string(float)>>(
        [digits, scale](float gain) { return format_with_scale(gain, digits, scale); });
}

std::optional<float> parse_gain_db(std::string_view text)
{
    // Suffixes such as " dB" and "dBFS" go.
    const std::string_view number = strip_trailing(text, " dDbBfFsS");
    // "-inf" loses its "f" with the suffixes.
    if (equals_ignore_ascii_case(number, "-in"))
    {
        return 0.0f;
    }
    const std::optional<float> db = parse_f32(number);
    if (!db)
    {
        return std::nullopt;
    }
    return *db > silence_db ? std::pow(10.0f, *db * 0.05f) : 0.0f;
}

params::TextToValue<float> gain_db_parser()
{
    return std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
        &parse_gain_db);
}

} // namespace vorn::formatters

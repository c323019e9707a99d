/*
 * Builds Velthorine's parameter set and the text conversions that its aura and oversampling
 * parameters use. Every float parameter's smoothing is wrapped by `following` around the one
 * shared `oversampling_times` atomic. The oversampling parameter's change callback is the only
 * code here that writes that atomic, through `on_oversampling_changed`. Aura is stored in radians
 * and shown as a share of pi. The oversampling parameter is stored as a stage count and shown as
 * the rate 2^k.
 */
#include "velthorine_param_set.hpp"

#include "formatters/gain_db_formatters.hpp"
#include "formatters/percent_formatters.hpp"
#include "formatters/power_of_two_formatters.hpp"
#include "params/float_value_range.hpp"
#include "params/int_value_range.hpp"
#include "params/smoothing_kind.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace velthorine
{

namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::IntParameter;
using vorn::params::IntValueRange;
using vorn::params::SmoothingKind;

// Aura's upper bound. Its text divides by this value, so an aura of 3.1415927 reads as 100%.
constexpr float PI = 3.1415927f;
// Oversampling at creation: one stage, 2x.
constexpr std::int32_t DEFAULT_STAGES = 1;
// Stage counts run from 0 to 4, which gives rates of 1x to 16x.
constexpr std::int32_t MAX_STAGES = 4;
// Output gain from -40 dB to 0 dB as linear factors.
constexpr float MIN_OUTPUT_GAIN = 0.01f;
// Unity gain is both the top of the range and the default.
constexpr float MAX_OUTPUT_GAIN = 1.0f;

// All five float parameters get the same `times` pointer, so a single store to it reaches every
// smoother.
SmoothingKind following(const std::shared_ptr<std::atomic<float>>& times, SmoothingKind inner)
{
    return SmoothingKind::follow_oversampling(times, std::move(inner));
}

// Proportional range from 0 to `max`, shown as a whole percent. Drive's `max` of 2.0 lets it reach
// 200%.
FloatParameter percent_parameter(std::string name, float default_value, float max,
                                 SmoothingKind smoothing)
{
    return FloatParameter(std::move(name), default_value, FloatValueRange::proportional(0.0f, max))
        .with_smoothing(std::move(smoothing))
        .with_unit("%")
        .with_value_to_text(vorn::formatters::percent_formatter(0))
        .with_text_to_value(vorn::formatters::percent_parser());
}

} // namespace

VelthorineParamSet::VelthorineParamSet()
    : oversampling_times(std::make_shared<std::atomic<float>>(2.0f)),
      drive(percent_parameter("Drive", 0.0f, 2.0f,
                              following(oversampling_times, SmoothingKind::linear_ramp(20.0f)))),
      warmth(percent_parameter("Warmth", 0.0f, 1.0f,
                               following(oversampling_times, SmoothingKind::linear_ramp(10.0f)))),
      aura(FloatParameter("Aura", 0.0f, FloatValueRange::proportional(0.0f, PI))
               .with_smoothing(following(oversampling_times, SmoothingKind::linear_ramp(10.0f)))
               .with_unit("%")
               .with_value_to_text(
                   std::make_shared<const std::function<std::string(float)>>(&aura_to_text))
               .with_text_to_value(
                   std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
                       &aura_from_text))),
      output_gain(
          FloatParameter("Output Gain", MAX_OUTPUT_GAIN,
                         FloatValueRange::curved(MIN_OUTPUT_GAIN, MAX_OUTPUT_GAIN,
                                                 vorn::params::skew_for_db_centre(-40.0f, 0.0f)))
              .with_smoothing(following(oversampling_times, SmoothingKind::geometric_ramp(10.0f)))
              .with_unit(" dB")
              .with_value_to_text(vorn::formatters::gain_db_formatter(2))
              .with_text_to_value(vorn::formatters::gain_db_parser())),
      dry_wet_ratio(percent_parameter(
          "Mix", 1.0f, 1.0f, following(oversampling_times, SmoothingKind::linear_ramp(10.0f)))),
      oversampling_factor(
          IntParameter("Oversampling", DEFAULT_STAGES, IntValueRange::proportional(0, MAX_STAGES))
              .with_unit("x")
              .with_value_to_text(std::make_shared<const std::function<std::string(std::int32_t)>>(
                  &oversampling_to_text))
              .with_text_to_value(std::make_shared<const std::function<std::optional<std::int32_t>(
                                      std::string_view)>>(&oversampling_from_text))
              .with_on_change(std::function<void(std::int32_t)>(
                  [times = oversampling_times](std::int32_t stages)
                  { on_oversampling_changed(*times, stages); })))
{
}

// The id strings are the keys these parameters are listed under, in this order.
std::vector<vorn::ParameterEntry> VelthorineParamSet::list_params()
{
    return {
        {"drive", drive, ""},
        {"warmth", warmth, ""},
        {"aura", aura, ""},
        {"output_gain", output_gain, ""},
        {"dry_wet_ratio", dry_wet_ratio, ""},
        {"oversampling_factor", oversampling_factor, ""},
    };
}

// Converts to a fraction of pi before formatting: 1.5708 becomes 0.5, shown as 50%.
std::string aura_to_text(float aura)
{
    return vorn::formatters::format_percent(aura / PI, 0);
}

std::optional<float> aura_from_text(std::string_view text)
{
    // An empty result means the text was not a percentage, and that is passed on unchanged.
    const std::optional<float> fraction = vorn::formatters::parse_percent(text);
    if (!fraction)
    {
        return std::nullopt;
    }
    // The inverse of aura_to_text: a fraction of 0.5 gives 1.5708 radians.
    return *fraction * PI;
}

std::string oversampling_to_text(std::int32_t stages)
{
    return vorn::formatters::format_power_of_two(stages);
}

std::optional<std::int32_t> oversampling_from_text(std::string_view text)
{
    // A leading plus sign is accepted and dropped.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    // The rate as it is shown: the parameter's unit "x" follows the digits.
    if (!text.empty() && text.back() == 'x')
    {
        text.remove_suffix(1);
    }
    // Nothing is left when the text was empty, a lone "+", a lone "x" or "+x".
    if (text.empty())
    {
        return std::nullopt;
    }
    std::uint32_t rate = 0;
    for (const char digit : text)
    {
        // Any other character, including a minus sign, spaces or a decimal point, rejects the
        // whole text.
        if (digit < '0' || digit > '9')
        {
            return std::nullopt;
        }
        const auto value = static_cast<std::uint32_t>(digit - '0');
        // Rejects the digit if `rate * 10 + value` would exceed the uint32 maximum, so a long
        // string of digits gives nothing and never wraps around.
        if (rate > (std::numeric_limits<std::uint32_t>::max() - value) / 10)
        {
            return std::nullopt;
        }
        rate = rate * 10 + value;
    }
    // Zero has no base-2 logarithm; `bit_width(0) - 1` would not be a valid stage count.
    if (rate == 0)
    {
        return std::nullopt;
    }
    // floor(log2(rate)): 4 gives 2, and so does 5.
    return static_cast<std::int32_t>(std::bit_width(rate) - 1);
}

// `ldexp(1, stages)` is exactly 2^stages, so stage count 3 stores 8.0.
void on_oversampling_changed(std::atomic<float>& times, std::int32_t stages)
{
    // Relaxed: smoothers read the factor on their next restart and nothing else depends on it.
    times.store(std::ldexp(1.0f, stages), std::memory_order_relaxed);
}

} // namespace velthorine

/*
 * Builds the plug-in's global parameters with their ranges, units, text conversions and smoothing,
 * and lists them under string ids. Attack and release share a single helper for their range, step
 * and unit.
 */
#include "global_param_group.hpp"

#include "formatters/gain_db_formatters.hpp"
#include "formatters/percent_formatters.hpp"
#include "formatters/power_of_two_formatters.hpp"

namespace quorvantilla
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::IntParameter;
using vorn::params::IntValueRange;
using vorn::params::SmoothingKind;

namespace
{

// -50 dB and +50 dB as linear gains.
constexpr float MIN_OUTPUT_GAIN = 0.0031622776f;
constexpr float MAX_OUTPUT_GAIN = 316.22775f;
constexpr float MAX_TIME_MS = 10000.0f;
constexpr float MIX_SMOOTHING_MS = 15.0f;

// Attack and release both run from 0 to 10 000 ms on a curve with skew exponent -2. They step by
// 0.1 ms and have no smoothing.
FloatParameter time_parameter(const char* name, float default_ms)
{
    return FloatParameter(
               name, default_ms,
               FloatValueRange::curved(0.0f, MAX_TIME_MS, vorn::params::skew_from_exponent(-2.0f)))
        .with_step(0.1f)
        .with_unit(" ms")
        .with_smoothing(SmoothingKind::no_smoothing());
}

} // namespace

// The output default of 1.0 is 0 dB. Window Size defaults to 11, that is 2048 samples, and Window
// Overlap defaults to 4, that is 16 overlapping frames. Mix defaults to 1.0, fully processed, and
// its changes ramp linearly over 15 ms.
GlobalParamGroup::GlobalParamGroup()
    : output(
          FloatParameter("Output Gain", 1.0f,
                         FloatValueRange::curved(MIN_OUTPUT_GAIN, MAX_OUTPUT_GAIN,
                                                 vorn::params::skew_for_db_centre(-50.0f, 50.0f)))
              .with_unit(" dB")
              .with_value_to_text(vorn::formatters::gain_db_formatter(2))
              .with_text_to_value(vorn::formatters::gain_db_parser())
              .with_smoothing(SmoothingKind::no_smoothing())),
      dry_wet(FloatParameter("Mix", 1.0f, FloatValueRange::proportional(0.0f, 1.0f))
                  .with_unit("%")
                  .with_value_to_text(vorn::formatters::percent_formatter(0))
                  .with_text_to_value(vorn::formatters::percent_parser())
                  .with_smoothing(SmoothingKind::linear_ramp(MIX_SMOOTHING_MS))),
      stft_window(IntParameter("Window Size", 11, IntValueRange::proportional(6, 15))
                      .with_value_to_text(vorn::formatters::power_of_two_formatter())
                      .with_text_to_value(vorn::formatters::power_of_two_parser())),
      stft_overlap(IntParameter("Window Overlap", 4, IntValueRange::proportional(2, 5))
                       .with_value_to_text(vorn::formatters::power_of_two_formatter())
                       .with_text_to_value(vorn::formatters::power_of_two_parser())),
      attack(time_parameter("Attack", 150.0f)), release(time_parameter("Release", 300.0f))
{
}

std::vector<vorn::ParameterEntry> GlobalParamGroup::list_params()
{
    // The editor's Globals column builds its rows from this list. Each row is labelled with the
    // parameter's full name through plain_row_builder.
    return {
        {"output", output, ""},           {"dry_wet", dry_wet, ""},
        {"stft_window", stft_window, ""}, {"stft_overlap", stft_overlap, ""},
        {"attack", attack, ""},           {"release", release, ""},
    };
}

} // namespace quorvantilla

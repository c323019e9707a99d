/*
 * Builds the six threshold parameters. Every one except the sidechain channel link gets a change
 * callback. Each callback marks both directions' thresholds and knees for recomputation through
 * four shared atomics. list_params exposes the six under their ids.
 */
#include "threshold_param_group.hpp"

#include "formatters/frequency_formatters.hpp"
#include "formatters/percent_formatters.hpp"

#include <functional>
#include <utility>

namespace quorvantilla
{

using vorn::params::EnumParameter;
using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

namespace
{

// One skew shared by the centre frequency, slope and curve ranges.
constexpr float CURVE_SKEW = 0.25f;

// Marks both directions' thresholds and knees for recomputation; the new value is not needed.
struct OnThresholdChanged
{
    ThresholdParamGroup::Flags flags;

    // All four flags are set whichever parameter changed, because any of them can move every
    // threshold and knee.
    void operator()() const
    {
        flags.downwards_thresholds->store(true);
        flags.upwards_thresholds->store(true);
        flags.downwards_knee->store(true);
        flags.upwards_knee->store(true);
    }
};

// Adapts the shared callback to a float parameter and ignores the value.
std::function<void(float)> on_threshold_changed(const ThresholdParamGroup::Flags& flags)
{
    return [callback = OnThresholdChanged{flags}](float) { callback(); };
}

// The same adapter for the mode parameter.
std::function<void(ThreshMode)> on_thresh_mode_changed(const ThresholdParamGroup::Flags& flags)
{
    return [callback = OnThresholdChanged{flags}](ThreshMode) { callback(); };
}

} // namespace

// Every callback holds copies of the same four shared pointers, so all of them write the same
// atomics. The mode's display names follow ThreshMode's order 0, 1, 2. thresh_sc_link has no
// change callback, so changing it marks nothing.
ThresholdParamGroup::ThresholdParamGroup(Flags flags)
    : tresh_global(
          FloatParameter("Global Threshold", -12.0f, FloatValueRange::proportional(-100.0f, 20.0f))
              .with_step(0.1f)
              .with_unit(" dB")
              .with_on_change(on_threshold_changed(flags))),
      thresh_center_freq(FloatParameter("Threshold Center", 420.0f,
                                        FloatValueRange::curved(20.0f, 20000.0f, CURVE_SKEW))
                             .with_value_to_text(vorn::formatters::hz_khz_formatter(0))
                             .with_text_to_value(vorn::formatters::hz_or_note_parser())
                             .with_on_change(on_threshold_changed(flags))),
      thresh_curve_slope(
          FloatParameter("Threshold Slope", 0.0f,
                         FloatValueRange::centred_curve(-36.0f, 36.0f, CURVE_SKEW, 0.0f))
              .with_step(0.01f)
              .with_unit(" dB/oct")
              .with_on_change(on_threshold_changed(flags))),
      thresh_curve_curve(
          FloatParameter("Threshold Curve", 0.0f,
                         FloatValueRange::centred_curve(-24.0f, 24.0f, CURVE_SKEW, 0.0f))
              .with_step(0.01f)
              .with_unit(" dB/oct\u00b2")
              .with_on_change(on_threshold_changed(flags))),
      thresh_mode(
          EnumParameter("Mode", ThreshMode::PinkNoise,
                        {"Pink Noise", "Sidechain Matching", "Sidechain Compression"},
                        std::vector<std::string>{"internal", "sidechain", "sidechain_compress"})
              .with_on_change(on_thresh_mode_changed(flags))),
      thresh_sc_link(
          FloatParameter("SC Channel Link", 0.8f, FloatValueRange::proportional(0.0f, 1.0f))
              .with_unit("%")
              .with_value_to_text(vorn::formatters::percent_formatter(0))
              .with_text_to_value(vorn::formatters::percent_parser()))
{
}

// These ids, "tresh_global" included, are the keys under which each parameter is listed; renaming
// one changes which saved value it picks up.
std::vector<vorn::ParameterEntry> ThresholdParamGroup::list_params()
{
    return {
        {"tresh_global", tresh_global, ""},
        {"thresh_center_freq", thresh_center_freq, ""},
        {"thresh_curve_slope", thresh_curve_slope, ""},
        {"thresh_curve_curve", thresh_curve_curve, ""},
        {"thresh_mode", thresh_mode, ""},
        {"thresh_sc_link", thresh_sc_link, ""},
    };
}

} // namespace quorvantilla

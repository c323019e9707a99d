/*
 * Builds Glossomber's four parameters and lists them for the host. The window size and overlap are
 * integer exponents whose text is shown and parsed as powers of two through one shared helper.
 * Pitch is a smoothed float on a range centred at zero, and mode is an enum with a display name
 * and a stored name for each value.
 */
#include "glossomber_param_set.hpp"

#include "format_rounded.hpp"
#include "formatters/power_of_two_formatters.hpp"
#include "params/float_value_range.hpp"
#include "params/int_value_range.hpp"
#include "params/smoothing_kind.hpp"
#include "pitch_shift_mode.hpp"

namespace glossomber
{

using vorn::params::EnumParameter;
using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::IntParameter;
using vorn::params::IntValueRange;
using vorn::params::SmoothingKind;

namespace
{

// The stored value stays the exponent, and only the text conversions work in powers of two, so a
// stored 10 stands for a 1024-sample window.
IntParameter power_of_two_parameter(std::string name, std::int32_t default_value, std::int32_t min,
                                    std::int32_t max)
{
    return IntParameter(std::move(name), default_value, IntValueRange::proportional(min, max))
        .with_value_to_text(vorn::formatters::power_of_two_formatter())
        .with_text_to_value(vorn::formatters::power_of_two_parser());
}

} // namespace

// Defaults: -1 octave of pitch, window order 10 (1024 samples) and overlap order 3 (8 frames).
// Mode's display names and stored names are matched by index to the PitchShiftMode values 0 and 1.
GlossomberParamSet::GlossomberParamSet()
    : pitch(FloatParameter("Pitch", -1.0F, FloatValueRange::centred_curve(-5.0F, 5.0F, 0.25F, 0.0F))
                .with_smoothing(SmoothingKind::linear_ramp(100.0F))
                .with_unit(" Octaves")
                .with_value_to_text(rounded_formatter(2))),
      wndsz(power_of_two_parameter("Window Size", 10, 6, 15)),
      ovrlap(power_of_two_parameter("Window Overlap", 3, 2, 5)),
      mode("Mode", PitchShiftMode::InterpolatedRectangular, {"Very broken", "Also very broken"},
           std::vector<std::string>{"interpolated-rectangular", "interpolated-polar"})
{
}

// The string IDs are the keys the host sees, and their order here is the host order.
std::vector<vorn::ParameterEntry> GlossomberParamSet::list_params()
{
    return {
        {"pitch", pitch, ""},
        {"wndsz", wndsz, ""},
        {"ovrlap", ovrlap, ""},
        {"mode", mode, ""},
    };
}

} // namespace glossomber

/*
 * Builds Dunmarrowel's two float parameters with their ranges, smoothing and text conversions, and
 * lists them under the ids "output" and "powah". The processor reads both through their smoothers
 * on every sample.
 */
#include "dunmarrowel_param_set.hpp"

#include "formatters/gain_db_formatters.hpp"
#include "formatters/percent_formatters.hpp"
#include "params/float_value_range.hpp"
#include "params/smoothing_kind.hpp"

namespace dunmarrowel
{
namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::SmoothingKind;

// -24 dB as a linear gain.
constexpr float MIN_OUTPUT_GAIN = 0.063095726f;
// Gives the low end of "powah" more of the control's travel.
constexpr float POWAH_SKEW = 0.25f;

} // namespace

// Both start at the bottom of their ranges: output at the quietest gain, and powah at 0, where
// run_block skips the band-pass chain entirely. Each smoothing step of powah makes run_block
// recompute every stage's coefficients.
DunmarrowelParamSet::DunmarrowelParamSet()
    : output(FloatParameter("Output Gain", MIN_OUTPUT_GAIN,
                            FloatValueRange::proportional(MIN_OUTPUT_GAIN, 1.0f))
                 .with_smoothing(SmoothingKind::geometric_ramp(10.0f))
                 .with_unit(" dB")
                 .with_value_to_text(vorn::formatters::gain_db_formatter(2))
                 .with_text_to_value(vorn::formatters::gain_db_parser())),
      powah(FloatParameter("WIN HARDER", 0.0f, FloatValueRange::curved(0.0f, 1.0f, POWAH_SKEW))
                .with_smoothing(SmoothingKind::linear_ramp(30.0f))
                .with_unit("%")
                .with_value_to_text(vorn::formatters::percent_formatter(0))
                .with_text_to_value(vorn::formatters::percent_parser()))
{
}

std::vector<vorn::ParameterEntry> DunmarrowelParamSet::list_params()
{
    return {{"output", output, ""}, {"powah", powah, ""}};
}

} // namespace dunmarrowel

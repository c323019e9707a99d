#include "dunmarrowel_param_set.hpp"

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

DunmarrowelParamSet::DunmarrowelParamSet()
    : output(FloatParameter("Output Gain", MIN_OUTPUT_GAIN,
                            FloatValueRange::proportional(MIN_OUTPUT_GAIN, 1.0f))
                 .with_smoothing(SmoothingKind::geometric_ramp(10.0f))
                 .with_unit(" dB")),
      powah(FloatParameter("WIN HARDER", 0.0f, FloatValueRange::curved(0.0f, 1.0f, POWAH_SKEW))
                .with_smoothing(SmoothingKind::linear_ramp(30.0f))
                .with_unit("%"))
{
}

std::vector<vorn::ParameterEntry> DunmarrowelParamSet::list_params()
{
    return {{"output", output, ""}, {"powah", powah, ""}};
}

} // namespace dunmarrowel

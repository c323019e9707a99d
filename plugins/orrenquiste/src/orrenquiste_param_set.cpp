/*
 * Builds Orrenquiste's six parameters and lists them under string IDs. Attack, release and
 * crossfade share one shape, from time_parameter.
 */
#include "orrenquiste_param_set.hpp"

#include "formatters/gain_db_formatters.hpp"
#include "params/float_value_range.hpp"
#include "params/int_value_range.hpp"
#include "params/smoothing_kind.hpp"

#include <cmath>
#include <string>

namespace orrenquiste
{
namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

// Puts -50 dB (10^-2.5) at the middle of the dry level's travel: ln 0.5 / ln 10^-2.5.
constexpr float DRY_SKEW = 0.120412f;
constexpr float MAX_TIME_MS = 50.0f;
constexpr float DEFAULT_TIME_MS = 2.0f;
constexpr float TIME_STEP_MS = 0.001f;
// The dry level follows automation without zipper noise.
constexpr float DRY_SMOOTHING_MS = 10.0f;

// Gives each time parameter the range 0 to 50 ms, a 2 ms default and steps of 0.001 ms.
FloatParameter time_parameter(std::string name)
{
    return FloatParameter(
               std::move(name), DEFAULT_TIME_MS,
               FloatValueRange::curved(0.0f, MAX_TIME_MS, vorn::params::skew_from_exponent(-2.5f)))
        .with_step(TIME_STEP_MS)
        .with_unit(" ms");
}

} // namespace

OrrenquisteParamSet::OrrenquisteParamSet()
    : dry_mix(
          FloatParameter("Dry Level", 1.0f, FloatValueRange::curved(0.0f, 1.0f, DRY_SKEW))
              .with_smoothing(vorn::params::SmoothingKind::exponential_approach(DRY_SMOOTHING_MS))
              .with_unit(" dB")
              .with_value_to_text(vorn::formatters::gain_db_formatter(1))
              .with_text_to_value(vorn::formatters::gain_db_parser())),
      velocity_sensitive("Velocity Sensitive", false),
      octave_shift("Octave Shift", 0, vorn::params::IntValueRange::proportional(-2, 2)),
      attack_ms(time_parameter("Attack")), release_ms(time_parameter("Release")),
      crossfade_ms(time_parameter("Crossfade"))
{
}

std::vector<vorn::ParameterEntry> OrrenquisteParamSet::list_params()
{
    // Each ID repeats its member's name.
    return {
        {"dry_mix", dry_mix, ""},           {"velocity_sensitive", velocity_sensitive, ""},
        {"octave_shift", octave_shift, ""}, {"attack_ms", attack_ms, ""},
        {"release_ms", release_ms, ""},     {"crossfade_ms", crossfade_ms, ""},
    };
}

} // namespace orrenquiste

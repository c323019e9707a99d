/*
 * Builds the crossover's six parameters and lists them under short identifiers. The band count and
 * type parameters each get an on-change callback that raises the shared update flag with a release
 * store. The four frequency parameters are built alike by frequency_parameter and get no callback.
 */
#include "crossover_param_set.hpp"

#include "formatters/frequency_formatters.hpp"
#include "params/float_value_range.hpp"
#include "params/int_value_range.hpp"
#include "params/smoothing_kind.hpp"

#include <functional>
#include <string>

namespace crossover
{

namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::SmoothingKind;

// Every crossover shares this 40 Hz to 20 kHz range and a 100 ms geometric ramp towards each new
// value.
constexpr float MIN_FREQUENCY_HZ = 40.0f;
constexpr float MAX_FREQUENCY_HZ = 20000.0f;
// Gives the low frequencies more of the control's travel.
constexpr float FREQUENCY_SKEW = 0.5f;
constexpr float FREQUENCY_RAMP_MS = 100.0f;

FloatParameter frequency_parameter(std::string name, float default_hz)
{
    return FloatParameter(
               std::move(name), default_hz,
               FloatValueRange::curved(MIN_FREQUENCY_HZ, MAX_FREQUENCY_HZ, FREQUENCY_SKEW))
        .with_smoothing(SmoothingKind::geometric_ramp(FREQUENCY_RAMP_MS))
        .with_value_to_text(vorn::formatters::hz_khz_formatter(0))
        .with_text_to_value(vorn::formatters::hz_or_note_parser());
}

// Release: the audio thread's compare-and-exchange that takes the flag pairs with it.
void raise(std::atomic<bool>& flag)
{
    flag.store(true, std::memory_order_release);
}

} // namespace

// Each callback captures its own copy of update_flag, so the flag stays alive as long as the
// callbacks do. The band count runs from 2 to 5 and starts at 2. The type starts at Lr24, with its
// display names and identifiers given in variant order.
CrossoverParamSet::CrossoverParamSet(std::shared_ptr<std::atomic<bool>> update_flag)
    : band_count(vorn::params::IntParameter("Band Count", 2,
                                            vorn::params::IntValueRange::proportional(2, 5))
                     .with_on_change(std::function<void(std::int32_t)>([update_flag](std::int32_t)
                                                                       { raise(*update_flag); }))),
      crossover_1(frequency_parameter("Crossover 1", 200.0f)),
      crossover_2(frequency_parameter("Crossover 2", 1000.0f)),
      crossover_3(frequency_parameter("Crossover 3", 5000.0f)),
      crossover_4(frequency_parameter("Crossover 4", 10000.0f)),
      crossover_type(vorn::params::EnumParameter("Type", CrossoverFilterKind::Lr24,
                                                 {"LR24", "LR24 (LP)"},
                                                 std::vector<std::string>{"lr24", "lr24-lp"})
                         .with_on_change(std::function<void(CrossoverFilterKind)>(
                             [update_flag](CrossoverFilterKind) { raise(*update_flag); })))
{
}

std::vector<vorn::ParameterEntry> CrossoverParamSet::list_params()
{
    return {
        {"bandcnt", band_count, ""}, {"xov1fq", crossover_1, ""}, {"xov2fq", crossover_2, ""},
        {"xov3fq", crossover_3, ""}, {"xov4fq", crossover_4, ""}, {"xovtyp", crossover_type, ""},
    };
}

} // namespace crossover

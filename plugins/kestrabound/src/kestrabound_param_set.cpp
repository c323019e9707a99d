/*
 * Builds the single threshold parameter, which is stored as a linear gain but shown and typed in
 * dB.
 */
#include "kestrabound_param_set.hpp"

#include "formatters/gain_db_formatters.hpp"
#include "params/float_value_range.hpp"

namespace kestrabound
{
namespace
{

constexpr float MIN_DB = -24.0f;
constexpr float MAX_DB = 12.0f;
// The gains of MIN_DB and MAX_DB.
constexpr float MIN_GAIN = 0.063095726f;
constexpr float MAX_GAIN = 3.981072f;

} // namespace

// The default gain of 1.0 is 0 dB, inside the -24 to +12 dB range.
KestraboundParamSet::KestraboundParamSet()
    : threshold(vorn::params::FloatParameter(
                    "Threshold", 1.0f,
                    vorn::params::FloatValueRange::curved(
                        MIN_GAIN, MAX_GAIN, vorn::params::skew_for_db_centre(MIN_DB, MAX_DB)))
                    .with_unit(" dB")
                    .with_value_to_text(vorn::formatters::gain_db_formatter(2))
                    .with_text_to_value(vorn::formatters::gain_db_parser()))
{
}

std::vector<vorn::ParameterEntry> KestraboundParamSet::list_params()
{
    // "threshold" is the host-facing ID.
    return {{"threshold", threshold, ""}};
}

} // namespace kestrabound

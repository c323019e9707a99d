/*
 * Defines the four settings of one compression direction and ties each one to the dirty flags of
 * the per-bin curves it affects. Offset changes mark thresholds and knee. Ratio and rolloff
 * changes mark ratios and knee. Knee changes mark only the knee. The knee is marked in every case,
 * so the knee curve is recomputed whenever either curve it follows changes. list_params returns
 * the bare ids at the group's root; CompressorsParamGroup prefixes and nests them.
 */
#include "direction_param_group.hpp"

#include "formatters/percent_formatters.hpp"
#include "formatters/ratio_formatters.hpp"

#include <functional>
#include <initializer_list>
#include <utility>

namespace quorvantilla
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

namespace
{

// Skew of the ratio's curved 1 .. MAX_RATIO range.
constexpr float RATIO_SKEW = 0.25f;
constexpr float MAX_RATIO = 500.0f;
constexpr float MAX_KNEE_DB = 36.0f;

// Sets the given flags; the new value is not needed.
std::function<void(float)>
on_direction_changed(std::initializer_list<std::shared_ptr<std::atomic<bool>>> flags)
{
    // The flags are copied into a vector because an initializer_list's backing array dies with the
    // call, so capturing the list itself would dangle.
    return [flags = std::vector(flags)](float)
    {
        for (const auto& flag : flags)
        {
            // Only sets the flag. Clearing is left to the audio thread, so repeated changes before
            // a frame cost one recomputation.
            flag->store(true);
        }
    };
}

} // namespace

// The rolloff default depends on the prefix text itself, so only the exact string "Upwards" gets
// 0.75. knee_dirty is moved only into the knee's callback, after the three copies into the earlier
// callbacks.
DirectionParamGroup::DirectionParamGroup(const std::string& prefix,
                                         std::shared_ptr<std::atomic<bool>> thresholds_dirty,
                                         std::shared_ptr<std::atomic<bool>> ratios_dirty,
                                         std::shared_ptr<std::atomic<bool>> knee_dirty)
    : threshold_offset(
          FloatParameter(prefix + " Offset", 0.0f, FloatValueRange::proportional(-50.0f, 50.0f))
              .with_step(0.1f)
              .with_unit(" dB")
              .with_on_change(on_direction_changed({thresholds_dirty, knee_dirty}))),
      ratio(FloatParameter(prefix + " Ratio", 1.0f,
                           FloatValueRange::curved(1.0f, MAX_RATIO, RATIO_SKEW))
                .with_step(0.01f)
                .with_value_to_text(vorn::formatters::ratio_formatter(2))
                .with_text_to_value(vorn::formatters::ratio_parser())
                .with_on_change(on_direction_changed({ratios_dirty, knee_dirty}))),
      // Upward compression of high bins is gentler by default: their levels are lower.
      high_freq_rolloff(FloatParameter(prefix + " Hi-Freq Rolloff",
                                       prefix == "Upwards" ? 0.75f : 0.0f,
                                       FloatValueRange::proportional(0.0f, 1.0f))
                            .with_unit("%")
                            .with_value_to_text(vorn::formatters::percent_formatter(0))
                            .with_text_to_value(vorn::formatters::percent_parser())
                            .with_on_change(on_direction_changed({ratios_dirty, knee_dirty}))),
      knee(FloatParameter(
               prefix + " Knee", 6.0f,
               FloatValueRange::curved(0.0f, MAX_KNEE_DB, vorn::params::skew_from_exponent(-1.0f)))
               .with_step(0.1f)
               .with_unit(" dB")
               .with_on_change(on_direction_changed({std::move(knee_dirty)})))
{
}

std::vector<vorn::ParameterEntry> DirectionParamGroup::list_params()
{
    // The empty third field is the group path: every entry sits at the direction's root.
    return {
        {"threshold_offset", threshold_offset, ""},
        {"ratio", ratio, ""},
        {"high_freq_rolloff", high_freq_rolloff, ""},
        {"knee", knee, ""},
    };
}

} // namespace quorvantilla

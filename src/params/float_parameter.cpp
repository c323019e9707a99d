/*
 * Implements FloatParameter: a plain value within a FloatValueRange, mirrored as a 0..1 unit
 * value, with an optional step, unit suffix, smoother and modulation offset. Setters turn their
 * input into a raw plain and unit pair and pass it to apply. apply adds the offset in unit space
 * and maps the result back through the range, snapping to the step when one is set. The step
 * helpers move in plain space. The text functions use a custom formatter or parser when one is
 * set, otherwise decimals derived from the step or the shortest form. Builder methods return
 * modified copies.
 */
#include "params/float_parameter.hpp"

#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::params
{
namespace
{

// The number of decimals that shows a step size: the step rounded to 6 decimals, then one decimal
// per power of ten below 1, and none for steps below 0.00001.
std::size_t decimals_for_step(float step)
{
    const float rounded = std::round(step * 1000000.0f) / 1000000.0f;
    float scaled = rounded;
    // Example: step 0.05 stays 0.05 after rounding. It scales to 0.5 at digits 1 and to 5 at
    // digits 2, so two decimals are shown.
    for (std::size_t digits = 0; digits <= 5; ++digits)
    {
        if (scaled >= 1.0f)
        {
            return digits;
        }
        scaled = rounded * std::pow(10.0f, static_cast<float>(digits + 1));
    }
    return 0;
}

// Removes every trailing copy of `unit`, so "3dBdB" with unit "dB" becomes "3". An empty unit is
// returned at once because ends_with("") is always true and removing zero bytes would loop
// forever.
std::string_view strip_unit_repetitions(std::string_view text, std::string_view unit)
{
    if (unit.empty())
    {
        return text;
    }
    while (text.ends_with(unit))
    {
        text.remove_suffix(unit.size());
    }
    return text;
}

} // namespace

// Value and raw value both start at the default, and both unit fields start at its mapping into
// the range.
FloatParameter::FloatParameter(std::string name, float default_value, FloatValueRange range)
    : name_(std::move(name)), range_(std::move(range)), value_(default_value),
      unit_value_(range_.map_to_unit(default_value)), raw_value_(default_value),
      raw_unit_value_(range_.map_to_unit(default_value)), default_value_(default_value)
{
}

FloatParameter FloatParameter::with_smoothing(SmoothingKind kind) const
{
    FloatParameter copy(*this);
    // Only the copy gets the new smoother; the original keeps its own.
    copy.smoother_ = ValueSmoother<float>(std::move(kind));
    return copy;
}

FloatParameter FloatParameter::with_step(float step) const
{
    FloatParameter copy(*this);
    copy.step_ = step;
    return copy;
}

FloatParameter FloatParameter::with_unit(std::string unit) const
{
    FloatParameter copy(*this);
    copy.unit_ = std::move(unit);
    return copy;
}

void FloatParameter::restart_smoother(bool reset, float sample_rate)
{
    // The smoother restarts from the current modulated value, not the raw one.
    smoother_.restart(value_.load(), reset, sample_rate);
}

float FloatParameter::unit_to_plain(float unit) const
{
    const float plain = range_.map_from_unit(unit);
    // Without a step the mapped value passes through unchanged.
    return step_ ? range_.snap(plain, *step_) : plain;
}

bool FloatParameter::set_plain(float plain)
{
    return apply(plain, range_.map_to_unit(plain));
}

bool FloatParameter::set_unit(float unit)
{
    // The unit is remapped from the snapped plain, so the stored raw unit matches the snapped
    // value rather than the input unit.
    const float plain = unit_to_plain(unit);
    return apply(plain, range_.map_to_unit(plain));
}

bool FloatParameter::set_offset(float offset)
{
    mod_offset_.store(offset);
    // Reapplies the last raw value under the new offset.
    const float plain = raw_value_.load();
    return apply(plain, range_.map_to_unit(plain));
}

bool FloatParameter::apply(float raw_plain, float raw_unit)
{
    const float offset = mod_offset_.load();
    float new_value = raw_plain;
    float new_unit = raw_unit;
    if (offset != 0.0f)
    {
        new_unit = std::clamp(raw_unit + offset, 0.0f, 1.0f);
        // The modulated unit is mapped back and snapped as well. For example, with a linear range
        // of 0..10, a raw unit of 0.5 and an offset of 0.3 give unit 0.8 and plain 8.
        new_value = unit_to_plain(new_unit);
    }
    const float old_value = value_.exchange(new_value);
    // The raw fields are kept even when modulation hides the change, so that removing the
    // modulation or saving the state sees what was set.
    raw_value_.store(raw_plain);
    raw_unit_value_.store(raw_unit);
    // An equal value reports no change, skips the callback and leaves unit_value_ as it was.
    if (old_value == new_value)
    {
        return false;
    }
    unit_value_.store(new_unit);
    if (on_change_)
    {
        (*on_change_)(new_value);
    }
    return true;
}

float FloatParameter::plain_step_down(bool finer, float plain) const
{
    // finer and the optional step are handed to the range, which sets the size of the move.
    return range_.step_plain(plain, false, finer, step_);
}

float FloatParameter::plain_step_up(bool finer, float plain) const
{
    return range_.step_plain(plain, true, finer, step_);
}

float FloatParameter::unit_step_down(bool finer, float unit) const
{
    // Unit steps go through plain space: the unit is mapped and snapped to plain, stepped there,
    // and mapped back.
    return range_.map_to_unit(plain_step_down(finer, unit_to_plain(unit)));
}

float FloatParameter::unit_step_up(bool finer, float unit) const
{
    return range_.map_to_unit(plain_step_up(finer, unit_to_plain(unit)));
}

std::string FloatParameter::unit_to_text(bool include_unit, float unit) const
{
    const float plain = unit_to_plain(unit);
    std::string text;
    // A custom formatter takes precedence over the step's decimals, which take precedence over the
    // shortest form.
    if (value_to_text_)
    {
        text = (*value_to_text_)(plain);
    }
    else if (step_)
    {
        text = formatters::fixed_text(plain, decimals_for_step(*step_));
    }
    else
    {
        text = formatters::shortest_text(plain);
    }
    if (include_unit)
    {
        // The unit is appended with no separator, so any space has to be part of unit_.
        text += unit_;
    }
    return text;
}

std::optional<float> FloatParameter::text_to_unit(std::string_view text) const
{
    const std::string_view trimmed = formatters::trim_white_space(text);
    std::optional<float> plain;
    if (text_to_value_)
    {
        // A custom parser receives the trimmed text with any unit still attached.
        plain = (*text_to_value_)(trimmed);
    }
    else
    {
        // The built-in path strips trailing unit copies before reading the number.
        plain = formatters::parse_f32(strip_unit_repetitions(trimmed, unit_));
    }
    if (!plain)
    {
        return std::nullopt;
    }
    // The parsed plain value is mapped without being snapped to the step.
    const float unit = range_.map_to_unit(*plain);
    // "nan" reads as a number but is no position in the range: refuse it rather than feed NaN
    // into the plug-in's processing.
    if (std::isnan(unit))
    {
        return std::nullopt;
    }
    return unit;
}

} // namespace vorn::params

/*
 * Keeps an integer parameter's value in plain and unit form, both raw and modulated. Every setter
 * funnels into apply. apply adds the modulation offset in unit space, rounds back through the
 * range, publishes the fields, and runs on_change only when the modulated integer changes. The
 * step and text helpers convert through the range in the same way.
 */
#include "params/int_parameter.hpp"

#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <algorithm>

namespace vorn::params
{

IntParameter::IntParameter(std::string name, std::int32_t default_value, IntValueRange range)
    : name_(std::move(name)), range_(std::move(range)), value_(default_value),
      unit_value_(range_.map_to_unit(default_value)), raw_value_(default_value),
      raw_unit_value_(range_.map_to_unit(default_value)), default_value_(default_value)
{
}

IntParameter IntParameter::with_smoothing(SmoothingKind kind) const
{
    IntParameter copy(*this);
    copy.smoother_ = ValueSmoother<std::int32_t>(std::move(kind));
    return copy;
}

IntParameter IntParameter::with_unit(std::string unit) const
{
    IntParameter copy(*this);
    copy.unit_ = std::move(unit);
    return copy;
}

void IntParameter::restart_smoother(bool reset, float sample_rate)
{
    smoother_.restart(value_.load(), reset, sample_rate);
}

bool IntParameter::set_plain(std::int32_t plain)
{
    return apply(plain, range_.map_to_unit(plain));
}

bool IntParameter::set_unit(float unit)
{
    // Mapping back from the integer keeps the unit fields on a reachable position: on 0..4, unit
    // 0.3 gives plain 1 and raw unit 0.25.
    const std::int32_t plain = range_.map_from_unit(unit);
    return apply(plain, range_.map_to_unit(plain));
}

bool IntParameter::set_offset(float offset)
{
    mod_offset_.store(offset);
    // The stored raw value is re-applied under the new offset, so the unmodulated value never
    // moves.
    const std::int32_t plain = raw_value_.load();
    return apply(plain, range_.map_to_unit(plain));
}

bool IntParameter::apply(std::int32_t raw_plain, float raw_unit)
{
    const float offset = mod_offset_.load();
    std::int32_t new_value = raw_plain;
    float new_unit = raw_unit;
    if (offset != 0.0f)
    {
        // On 0..4, raw unit 0.5 plus offset 0.25 gives unit 0.75 and value 3.
        new_unit = std::clamp(raw_unit + offset, 0.0f, 1.0f);
        new_value = range_.map_from_unit(new_unit);
    }
    const std::int32_t old_value = value_.exchange(new_value);
    // The raw fields are kept even when modulation hides the change.
    raw_value_.store(raw_plain);
    raw_unit_value_.store(raw_unit);
    if (old_value == new_value)
    {
        return false;
    }
    // This is written only on a change, so an offset that keeps the same integer leaves the
    // earlier unit here.
    unit_value_.store(new_unit);
    if (on_change_)
    {
        (*on_change_)(new_value);
    }
    return true;
}

float IntParameter::unit_step_down(float unit) const
{
    // The step is taken on the plain value: on 0..4, unit 0.3 gives 1, stepping down gives 0, and
    // that maps to unit 0.
    return range_.map_to_unit(range_.step_down(range_.map_from_unit(unit)));
}

float IntParameter::unit_step_up(float unit) const
{
    return range_.map_to_unit(range_.step_up(range_.map_from_unit(unit)));
}

std::string IntParameter::unit_to_text(bool include_unit, float unit) const
{
    const std::int32_t plain = range_.map_from_unit(unit);
    std::string text = value_to_text_ ? (*value_to_text_)(plain) : std::to_string(plain);
    if (include_unit)
    {
        text += unit_;
    }
    return text;
}

std::optional<float> IntParameter::text_to_unit(std::string_view text) const
{
    std::string_view trimmed = formatters::trim_white_space(text);
    std::optional<std::int32_t> plain;
    if (text_to_value_)
    {
        plain = (*text_to_value_)(trimmed);
    }
    else
    {
        // Every trailing copy of the unit is stripped after trimming, so with unit " st" the text
        // "3 st " parses as 3. A custom text_to_value_ receives the trimmed text with its unit
        // still on it.
        while (!unit_.empty() && trimmed.ends_with(unit_))
        {
            trimmed.remove_suffix(unit_.size());
        }
        plain = formatters::parse_i32(trimmed);
    }
    if (!plain)
    {
        return std::nullopt;
    }
    // A parsed value outside the range clamps to 0 or 1 here.
    return range_.map_to_unit(*plain);
}

} // namespace vorn::params

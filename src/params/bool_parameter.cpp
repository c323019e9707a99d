/*
 * Implements BoolParameter's updates and text conversion. Every setter passes a raw plain value
 * and its 0-or-1 unit to apply. apply adds the stored modulation offset, clamps the result to 0..1
 * and decides on/off with is_on. The raw fields always record what was set. The modulated value,
 * its unit and the on_change call update only when the on/off state flips.
 */
#include "params/bool_parameter.hpp"

#include "formatters/text_trim.hpp"

#include <algorithm>

namespace vorn::params
{
namespace
{

// Lowers only ASCII A..Z in `text` before comparing byte by byte; `lower` must already be lower
// case, and different lengths never match.
bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower)
{
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                      [](char a, char b)
                      {
                          const char folded =
                              (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
                          return folded == b;
                      });
}

} // namespace

BoolParameter::BoolParameter(std::string name, bool default_value)
    : name_(std::move(name)), unit_value_(default_value ? 1.0f : 0.0f),
      raw_unit_value_(default_value ? 1.0f : 0.0f), default_value_(default_value),
      value_(default_value), raw_value_(default_value)
{
}

bool BoolParameter::set_plain(bool plain)
{
    return apply(plain, plain ? 1.0f : 0.0f);
}

bool BoolParameter::set_unit(float unit)
{
    // Any unit above 0.5 counts as on, so setting 0.7 stores a raw unit of 1, not 0.7.
    const bool plain = is_on(unit);
    return apply(plain, plain ? 1.0f : 0.0f);
}

bool BoolParameter::set_offset(float offset)
{
    // The offset is stored first so that apply reads it, and the raw value is then reapplied under
    // the new offset.
    mod_offset_.store(offset);
    const bool plain = raw_value_.load();
    return apply(plain, plain ? 1.0f : 0.0f);
}

bool BoolParameter::apply(bool raw_plain, float raw_unit)
{
    const float offset = mod_offset_.load();
    bool new_value = raw_plain;
    float new_unit = raw_unit;
    if (offset != 0.0f)
    {
        // Example: off (unit 0) with offset 0.6 gives unit 0.6, which is on; offset 0.4 gives 0.4,
        // which stays off.
        new_unit = std::clamp(raw_unit + offset, 0.0f, 1.0f);
        new_value = is_on(new_unit);
    }
    const bool old_value = value_.exchange(new_value);
    // The raw fields are kept even when modulation hides the change.
    raw_value_.store(raw_plain);
    raw_unit_value_.store(raw_unit);
    // When the on/off state holds, unit_value_ keeps its earlier level even if the offset moved
    // the unit.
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

std::string BoolParameter::unit_to_text(float unit) const
{
    const bool on = is_on(unit);
    if (value_to_text_)
    {
        // The formatter receives only the on/off result, not the unit itself.
        return (*value_to_text_)(on);
    }
    return on ? "On" : "Off";
}

std::optional<float> BoolParameter::text_to_unit(std::string_view text) const
{
    const std::string_view trimmed = formatters::trim_white_space(text);
    if (text_to_value_)
    {
        const std::optional<bool> on = (*text_to_value_)(trimmed);
        if (!on)
        {
            return std::nullopt;
        }
        // A parser that returns nothing makes the whole conversion fail; otherwise its answer
        // becomes exactly 0 or 1.
        return *on ? 1.0f : 0.0f;
    }
    // Every other text, including empty text, reads as off.
    const bool on = equals_ascii_case_insensitive(trimmed, "on") ||
                    equals_ascii_case_insensitive(trimmed, "true");
    return on ? 1.0f : 0.0f;
}

} // namespace vorn::params

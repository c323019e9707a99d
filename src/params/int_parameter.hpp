#pragma once

#include "params/int_value_range.hpp"
#include "params/parameter_flags.hpp"
#include "params/parameter_settings.hpp"
#include "params/relaxed_atomic.hpp"
#include "params/smoothing_kind.hpp"
#include "params/value_smoother.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::params
{

// An integer parameter. Same value scheme and threading as FloatParameter: plain and unit values,
// raw and modulated, all atomic.
class IntParameter : public ParameterSettings<IntParameter, std::int32_t>
{
public:
    IntParameter(std::string name, std::int32_t default_value, IntValueRange range);

    [[nodiscard]] IntParameter with_smoothing(SmoothingKind kind) const;
    [[nodiscard]] IntParameter with_unit(std::string unit) const;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& unit() const { return unit_; }
    [[nodiscard]] const IntValueRange& range() const { return range_; }
    [[nodiscard]] std::int32_t default_value() const { return default_value_; }

    // The current plain value with modulation applied: what the plug-in reads.
    [[nodiscard]] std::int32_t value() const { return value_.load(); }
    [[nodiscard]] float unit_value() const { return unit_value_.load(); }
    [[nodiscard]] std::int32_t raw_value() const { return raw_value_.load(); }
    [[nodiscard]] float raw_unit_value() const { return raw_unit_value_.load(); }
    [[nodiscard]] float mod_offset() const { return mod_offset_.load(); }
    [[nodiscard]] float default_unit_value() const { return range_.map_to_unit(default_value_); }

    [[nodiscard]] ValueSmoother<std::int32_t>& smoother() { return smoother_; }
    [[nodiscard]] const ValueSmoother<std::int32_t>& smoother() const { return smoother_; }
    void restart_smoother(bool reset, float sample_rate);

    // Return whether the modulated value changed; only then does on_change run (on this thread).
    // set_plain stores `plain` as it is, even outside the range.
    bool set_plain(std::int32_t plain);
    bool set_unit(float unit);
    bool set_offset(float offset);

    [[nodiscard]] std::int32_t unit_to_plain(float unit) const
    {
        return range_.map_from_unit(unit);
    }
    [[nodiscard]] float plain_to_unit(std::int32_t plain) const
    {
        return range_.map_to_unit(plain);
    }
    [[nodiscard]] std::int32_t plain_step_down(std::int32_t plain) const
    {
        return range_.step_down(plain);
    }
    [[nodiscard]] std::int32_t plain_step_up(std::int32_t plain) const
    {
        return range_.step_up(plain);
    }
    [[nodiscard]] float unit_step_down(float unit) const;
    [[nodiscard]] float unit_step_up(float unit) const;

    [[nodiscard]] std::string unit_to_text(bool include_unit, float unit) const;
    // Reads display text (trimmed first) into a unit value; nothing when it is not accepted.
    [[nodiscard]] std::optional<float> text_to_unit(std::string_view text) const;

private:
    bool apply(std::int32_t raw_plain, float raw_unit);

    std::string name_;
    IntValueRange range_;
    ValueSmoother<std::int32_t> smoother_;
    std::string unit_;
    RelaxedAtomic<std::int32_t> value_;
    RelaxedAtomic<float> unit_value_;
    RelaxedAtomic<std::int32_t> raw_value_;
    RelaxedAtomic<float> raw_unit_value_;
    RelaxedAtomic<float> mod_offset_{0.0f};
    std::int32_t default_value_;
};

} // namespace vorn::params

#pragma once

#include "params/parameter_flags.hpp"
#include "params/parameter_settings.hpp"
#include "params/relaxed_atomic.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorn::params
{

// An on/off parameter: unit values above 0.5 are on. It has no range, unit or smoother.
class BoolParameter : public ParameterSettings<BoolParameter, bool>
{
public:
    BoolParameter(std::string name, bool default_value);

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool default_value() const { return default_value_; }

    // With modulation applied: what the plug-in reads.
    [[nodiscard]] bool value() const { return value_.load(); }
    // 0 or 1 unless modulated.
    [[nodiscard]] float unit_value() const { return unit_value_.load(); }
    [[nodiscard]] bool raw_value() const { return raw_value_.load(); }
    [[nodiscard]] float raw_unit_value() const { return raw_unit_value_.load(); }
    [[nodiscard]] float mod_offset() const { return mod_offset_.load(); }
    [[nodiscard]] float default_unit_value() const { return default_value_ ? 1.0f : 0.0f; }
    // Whether the parameter is on at `unit`.
    [[nodiscard]] static bool is_on(float unit) { return unit > 0.5f; }

    // Return whether the modulated value changed; only then does on_change run (on this thread).
    bool set_plain(bool plain);
    bool set_unit(float unit);
    bool set_offset(float offset);

    // "On"/"Off" unless a formatter is set.
    [[nodiscard]] std::string unit_to_text(float unit) const;
    // Without a parser: "on" or "true" in any ASCII case give 1, every other text 0 (never
    // nothing).
    [[nodiscard]] std::optional<float> text_to_unit(std::string_view text) const;

private:
    bool apply(bool raw_plain, float raw_unit);

    std::string name_;
    RelaxedAtomic<float> unit_value_;
    RelaxedAtomic<float> raw_unit_value_;
    RelaxedAtomic<float> mod_offset_{0.0f};
    bool default_value_;
    RelaxedAtomic<bool> value_;
    RelaxedAtomic<bool> raw_value_;
};

} // namespace vorn::params

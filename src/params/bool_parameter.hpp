#pragma once

#include "params/change_callback.hpp"
#include "params/parameter_flags.hpp"
#include "params/relaxed_atomic.hpp"
#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::params
{

// An on/off parameter: unit values above 0.5 are on. It has no range, unit or smoother.
class BoolParameter
{
public:
    BoolParameter(std::string name, bool default_value);

    [[nodiscard]] BoolParameter with_flags(std::uint32_t flags) const;
    [[nodiscard]] BoolParameter with_voice_mod_id(std::uint32_t id) const;
    [[nodiscard]] BoolParameter with_on_change(ChangeCallback<bool> callback) const;
    [[nodiscard]] BoolParameter with_on_change(std::function<void(bool)> callback) const;
    [[nodiscard]] BoolParameter with_value_to_text(ValueToText<bool> formatter) const;
    [[nodiscard]] BoolParameter with_text_to_value(TextToValue<bool> parser) const;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] std::optional<std::uint32_t> voice_mod_id() const { return voice_mod_id_; }
    [[nodiscard]] std::uint32_t flags() const { return flags_; }
    [[nodiscard]] bool default_value() const { return default_value_; }

    // With modulation applied: what the plug-in reads.
    [[nodiscard]] bool value() const { return value_.load(); }
    // 0 or 1 unless modulated.
    [[nodiscard]] float unit_value() const { return unit_value_.load(); }
    [[nodiscard]] bool raw_value() const { return raw_value_.load(); }
    [[nodiscard]] float raw_unit_value() const { return raw_unit_value_.load(); }
    [[nodiscard]] float mod_offset() const { return mod_offset_.load(); }
    [[nodiscard]] float default_unit_value() const { return default_value_ ? 1.0f : 0.0f; }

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
    std::optional<std::uint32_t> voice_mod_id_;
    ChangeCallback<bool> on_change_;
    ValueToText<bool> value_to_text_;
    TextToValue<bool> text_to_value_;
    RelaxedAtomic<float> unit_value_;
    RelaxedAtomic<float> raw_unit_value_;
    RelaxedAtomic<float> mod_offset_{0.0f};
    std::uint32_t flags_ = 0;
    bool default_value_;
    RelaxedAtomic<bool> value_;
    RelaxedAtomic<bool> raw_value_;
};

} // namespace vorn::params

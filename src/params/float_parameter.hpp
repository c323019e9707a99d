#pragma once

#include "params/float_value_range.hpp"
#include "params/parameter_flags.hpp"
#include "params/parameter_settings.hpp"
#include "params/relaxed_atomic.hpp"
#include "params/smoothing_kind.hpp"
#include "params/value_smoother.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorn::params
{

// A continuous (or stepped) float parameter. It keeps its value as the plain value (in its own
// unit) and the unit value (0..1 through its range), each once without ("raw") and once with the
// host's modulation offset applied. Every value field is atomic, so the audio thread, the host's
// main thread and the editor may use one parameter at the same time; `value` is swapped first and
// the other fields follow, so a reader may briefly see a new value with old unit or raw fields.
//
// Built inline by a plug-in; the with_ builders return changed copies. Once the plug-in has handed
// out ParameterRefs to it, it must stay where it is.
class FloatParameter : public ParameterSettings<FloatParameter, float>
{
public:
    FloatParameter(std::string name, float default_value, FloatValueRange range);

    // A fresh smoother of that kind (idle at 0 until its first restart).
    [[nodiscard]] FloatParameter with_smoothing(SmoothingKind kind) const;
    // The plain value snaps to multiples of `step`.
    [[nodiscard]] FloatParameter with_step(float step) const;
    // Appended to displayed values when asked (" dB", " ms", "%").
    [[nodiscard]] FloatParameter with_unit(std::string unit) const;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& unit() const { return unit_; }
    [[nodiscard]] std::optional<float> step() const { return step_; }
    [[nodiscard]] const FloatValueRange& range() const { return range_; }
    [[nodiscard]] float default_value() const { return default_value_; }

    // The current plain value with modulation applied: what the plug-in reads.
    [[nodiscard]] float value() const { return value_.load(); }
    [[nodiscard]] float unit_value() const { return unit_value_.load(); }
    // The plain value without modulation.
    [[nodiscard]] float raw_value() const { return raw_value_.load(); }
    [[nodiscard]] float raw_unit_value() const { return raw_unit_value_.load(); }
    // In unit space; 0 means none.
    [[nodiscard]] float mod_offset() const { return mod_offset_.load(); }
    [[nodiscard]] float default_unit_value() const { return range_.map_to_unit(default_value_); }

    // The smoother the plug-in pulls from on the audio thread.
    [[nodiscard]] ValueSmoother<float>& smoother() { return smoother_; }
    [[nodiscard]] const ValueSmoother<float>& smoother() const { return smoother_; }
    // Aims the smoother at the current value (the caller decides when).
    void restart_smoother(bool reset, float sample_rate);

    // The setters return whether the modulated value changed; only then does on_change run (on
    // this thread). They never touch the smoother. set_plain stores `plain` as it is (neither
    // clamped nor snapped).
    bool set_plain(float plain);
    bool set_unit(float unit);
    bool set_offset(float offset);

    // Unit to plain through the range, snapped to the step.
    [[nodiscard]] float unit_to_plain(float unit) const;
    [[nodiscard]] float plain_to_unit(float plain) const { return range_.map_to_unit(plain); }
    [[nodiscard]] float plain_step_down(bool finer, float plain) const;
    [[nodiscard]] float plain_step_up(bool finer, float plain) const;
    [[nodiscard]] float unit_step_down(bool finer, float unit) const;
    [[nodiscard]] float unit_step_up(bool finer, float unit) const;

    // The display text of a unit value, with the unit appended when asked.
    [[nodiscard]] std::string unit_to_text(bool include_unit, float unit) const;
    // Reads display text (trimmed first) into a unit value; nothing when it is not accepted.
    [[nodiscard]] std::optional<float> text_to_unit(std::string_view text) const;

private:
    bool apply(float raw_plain, float raw_unit);

    std::string name_;
    std::optional<float> step_;
    FloatValueRange range_;
    ValueSmoother<float> smoother_;
    std::string unit_;
    RelaxedAtomic<float> value_;
    RelaxedAtomic<float> unit_value_;
    RelaxedAtomic<float> raw_value_;
    RelaxedAtomic<float> raw_unit_value_;
    RelaxedAtomic<float> mod_offset_{0.0f};
    float default_value_;
};

} // namespace vorn::params

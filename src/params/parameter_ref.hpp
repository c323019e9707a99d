#pragma once

#include "params/bool_parameter.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::params
{

// The four parameter kinds, in their fixed order.
enum class ParameterKind : std::uint32_t
{
    Float = 0,
    Int = 1,
    Bool = 2,
    Enum = 3,
};

// The one way the wrappers, the state code and the editor reach a parameter: its kind and a
// pointer to the parameter inside the plug-in's ParameterSet (which must outlive the handle).
// Two handles are equal when they point at the same parameter. A default handle points nowhere
// and must not be used.
class ParameterRef
{
public:
    ParameterRef() = default;
    ParameterRef(FloatParameter& parameter) : kind_(ParameterKind::Float), pointer_(&parameter) {}
    ParameterRef(IntParameter& parameter) : kind_(ParameterKind::Int), pointer_(&parameter) {}
    ParameterRef(BoolParameter& parameter) : kind_(ParameterKind::Bool), pointer_(&parameter) {}
    ParameterRef(EnumParameter& parameter) : kind_(ParameterKind::Enum), pointer_(&parameter) {}

    [[nodiscard]] ParameterKind kind() const { return kind_; }
    [[nodiscard]] const void* address() const { return pointer_; }
    // The parameter when it is of that kind, else null.
    [[nodiscard]] FloatParameter* as_float() const;
    [[nodiscard]] IntParameter* as_int() const;
    [[nodiscard]] BoolParameter* as_bool() const;
    [[nodiscard]] EnumParameter* as_enum() const;

    [[nodiscard]] const std::string& name() const;
    // Empty for kinds without a unit.
    [[nodiscard]] std::string_view unit() const;
    [[nodiscard]] std::uint32_t flags() const;
    [[nodiscard]] std::optional<std::uint32_t> voice_mod_id() const;
    [[nodiscard]] float mod_offset() const;

    // The plain value without modulation (Bool: its raw unit value; Enum: the raw index).
    [[nodiscard]] float raw_plain() const;
    [[nodiscard]] float unit_value() const;
    [[nodiscard]] float raw_unit_value() const;
    [[nodiscard]] float default_unit_value() const;
    [[nodiscard]] float plain_to_unit(float plain) const;
    [[nodiscard]] float unit_to_plain(float unit) const;
    // Absent for continuous parameters.
    [[nodiscard]] std::optional<std::size_t> discrete_steps() const;
    // The step (0 to discrete_steps(), counted along the unit range) that the parameter takes at
    // `unit`: a whole number, exact for every step count. Absent for continuous parameters.
    [[nodiscard]] std::optional<std::size_t> step_at(float unit) const;
    [[nodiscard]] float unit_step_down(bool finer, float unit) const;
    [[nodiscard]] float unit_step_up(bool finer, float unit) const;
    [[nodiscard]] std::string unit_to_text(bool include_unit, float unit) const;
    [[nodiscard]] std::optional<float> text_to_unit(std::string_view text) const;

    // Return whether the modulated value changed; the caller restarts the smoother.
    bool set_unit(float unit) const;
    bool set_offset(float offset) const;
    // Restarts the smoother at the current value (Bool has none).
    void restart_smoother(bool reset, float sample_rate) const;

    friend bool operator==(const ParameterRef&, const ParameterRef&) = default;

private:
    ParameterKind kind_ = ParameterKind::Float;
    void* pointer_ = nullptr;
};

} // namespace vorn::params

template <>
struct std::hash<vorn::params::ParameterRef>
{
    std::size_t operator()(const vorn::params::ParameterRef& ref) const noexcept
    {
        return std::hash<const void*>{}(ref.address()) ^ static_cast<std::size_t>(ref.kind());
    }
};

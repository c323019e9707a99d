/*
 * Gives hosts and editors one handle over four parameter kinds: a kind tag plus an untyped
 * pointer. Every method dispatches through visit to the concrete parameter. Enum parameters answer
 * through their inner() integer parameter, and bool parameters supply fixed answers where they
 * have no unit or smoother. The common interface uses float plain values, so integer kinds are
 * converted with saturate_to_i32 on the way in and widened on the way out. Setters act on the
 * pointed-to parameter even though the handle is const.
 */
#include "params/parameter_ref.hpp"

#include "params/numeric_conversion.hpp"

namespace vorn::params
{
namespace
{

// Calls `visitor` with the parameter the handle points at, as its own type.
template <class Visitor>
decltype(auto) visit(ParameterKind kind, void* pointer, Visitor&& visitor)
{
    // The pointer is cast by the kind tag. decltype(auto) keeps reference results, such as name(),
    // as references to the parameter's own field.
    switch (kind)
    {
    case ParameterKind::Float:
        return visitor(*static_cast<FloatParameter*>(pointer));
    case ParameterKind::Int:
        return visitor(*static_cast<IntParameter*>(pointer));
    case ParameterKind::Bool:
        return visitor(*static_cast<BoolParameter*>(pointer));
    case ParameterKind::Enum:
        return visitor(*static_cast<EnumParameter*>(pointer));
    }
    // This line is reached only for a kind outside the four enumerators; it gives every path a
    // return.
    return visitor(*static_cast<FloatParameter*>(pointer));
}

// Kinds written as one overload set.
template <class... Functions>
struct Overloaded : Functions...
{
    using Functions::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas. When a typed lambda and a generic auto
// lambda both match, overload resolution prefers the non-template one, so the typed case wins.
template <class... Functions>
Overloaded(Functions...) -> Overloaded<Functions...>;

} // namespace

FloatParameter* ParameterRef::as_float() const
{
    // The result is null when the handle holds another kind, so callers can test it instead of
    // switching on the kind.
    return kind_ == ParameterKind::Float ? static_cast<FloatParameter*>(pointer_) : nullptr;
}

IntParameter* ParameterRef::as_int() const
{
    return kind_ == ParameterKind::Int ? static_cast<IntParameter*>(pointer_) : nullptr;
}

BoolParameter* ParameterRef::as_bool() const
{
    return kind_ == ParameterKind::Bool ? static_cast<BoolParameter*>(pointer_) : nullptr;
}

EnumParameter* ParameterRef::as_enum() const
{
    return kind_ == ParameterKind::Enum ? static_cast<EnumParameter*>(pointer_) : nullptr;
}

const std::string& ParameterRef::name() const
{
    return visit(kind_, pointer_,
                 [](const auto& parameter) -> const std::string& { return parameter.name(); });
}

std::string_view ParameterRef::unit() const
{
    // Bool and enum parameters have no unit, so an empty view is returned for them.
    return visit(kind_, pointer_,
                 Overloaded{[](const FloatParameter& p) -> std::string_view { return p.unit(); },
                            [](const IntParameter& p) -> std::string_view { return p.unit(); },
                            [](const BoolParameter&) -> std::string_view { return {}; },
                            [](const EnumParameter&) -> std::string_view { return {}; }});
}

std::uint32_t ParameterRef::flags() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().flags(); },
                            [](const auto& p) { return p.flags(); }});
}

std::optional<std::uint32_t> ParameterRef::voice_mod_id() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().voice_mod_id(); },
                            [](const auto& p) { return p.voice_mod_id(); }});
}

float ParameterRef::mod_offset() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().mod_offset(); },
                            [](const auto& p) { return p.mod_offset(); }});
}

float ParameterRef::raw_plain() const
{
    // The result is widened to float for the common signature. A bool reports its raw unit value,
    // because its plain and unit values are the same (see plain_to_unit).
    return visit(kind_, pointer_,
                 Overloaded{[](const FloatParameter& p) { return p.raw_value(); },
                            [](const IntParameter& p) { return static_cast<float>(p.raw_value()); },
                            [](const BoolParameter& p) { return p.raw_unit_value(); },
                            [](const EnumParameter& p)
                            { return static_cast<float>(p.inner().raw_value()); }});
}

float ParameterRef::unit_value() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().unit_value(); },
                            [](const auto& p) { return p.unit_value(); }});
}

float ParameterRef::raw_unit_value() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().raw_unit_value(); },
                            [](const auto& p) { return p.raw_unit_value(); }});
}

float ParameterRef::default_unit_value() const
{
    return visit(kind_, pointer_,
                 Overloaded{[](const EnumParameter& p) { return p.inner().default_unit_value(); },
                            [](const auto& p) { return p.default_unit_value(); }});
}

float ParameterRef::plain_to_unit(float plain) const
{
    // Integer kinds truncate and saturate the float first: 3.7 becomes 3, and 1e10 becomes the i32
    // maximum, which map_to_unit then clamps into the range.
    return visit(kind_, pointer_,
                 Overloaded{[plain](const FloatParameter& p) { return p.plain_to_unit(plain); },
                            [plain](const IntParameter& p)
                            { return p.plain_to_unit(saturate_to_i32(plain)); },
                            [plain](const BoolParameter&) { return plain; },
                            [plain](const EnumParameter& p)
                            { return p.inner().plain_to_unit(saturate_to_i32(plain)); }});
}

float ParameterRef::unit_to_plain(float unit) const
{
    return visit(kind_, pointer_,
                 Overloaded{[unit](const FloatParameter& p) { return p.unit_to_plain(unit); },
                            [unit](const IntParameter& p)
                            { return static_cast<float>(p.unit_to_plain(unit)); },
                            [unit](const BoolParameter&) { return unit; },
                            [unit](const EnumParameter& p)
                            { return static_cast<float>(p.inner().unit_to_plain(unit)); }});
}

std::optional<std::size_t> ParameterRef::discrete_steps() const
{
    // This counts steps, which is one fewer than the number of values: 0..4 has 4. The subtraction
    // is done in 64 bits, so the full i32 range gives 4294967295.
    const auto int_steps = [](const IntParameter& p) -> std::optional<std::size_t>
    { return static_cast<std::size_t>(std::int64_t{p.range().max()} - p.range().min()); };
    // A float has no discrete steps; a bool has one, between its two states.
    return visit(
        kind_, pointer_,
        Overloaded{[](const FloatParameter&) -> std::optional<std::size_t> { return std::nullopt; },
                   int_steps, [](const BoolParameter&) -> std::optional<std::size_t> { return 1; },
                   [int_steps](const EnumParameter& p) { return int_steps(p.inner()); }});
}

std::optional<std::size_t> ParameterRef::step_at(float unit) const
{
    // Counted from the plain value the parameter takes, in integers: unit × steps in floating
    // point lands just below the step for many step counts.
    const auto int_step = [unit](const IntParameter& p) -> std::optional<std::size_t>
    {
        const IntValueRange& range = p.range();
        // On 0..4 with one flip, unit 0.25 reflects to 0.75 and gives plain 3. The reversed count
        // 4 − 3 = 1 is the step that unit 0.25 sits on.
        const std::int64_t plain = range.map_from_unit(unit);
        // An odd number of flips runs the unit range from the maximum down.
        const bool reversed = range.flip_count() % 2 != 0;
        return static_cast<std::size_t>(reversed ? range.max() - plain : plain - range.min());
    };
    // A bool is on step 1 when is_on accepts the unit, and on step 0 otherwise.
    return visit(kind_, pointer_,
                 Overloaded{[](const FloatParameter&) -> std::optional<std::size_t>
                            { return std::nullopt; },
                            int_step,
                            [unit](const BoolParameter&) -> std::optional<std::size_t>
                            { return BoolParameter::is_on(unit) ? 1 : 0; },
                            [int_step](const EnumParameter& p) { return int_step(p.inner()); }});
}

float ParameterRef::unit_step_down(bool finer, float unit) const
{
    // Only float parameters use finer; integer and enum steps move by one integer regardless. A
    // bool steps straight to 0 when going down and to 1 when going up.
    return visit(kind_, pointer_,
                 Overloaded{[=](const FloatParameter& p) { return p.unit_step_down(finer, unit); },
                            [=](const IntParameter& p) { return p.unit_step_down(unit); },
                            [](const BoolParameter&) { return 0.0f; },
                            [=](const EnumParameter& p)
                            { return p.inner().unit_step_down(unit); }});
}

float ParameterRef::unit_step_up(bool finer, float unit) const
{
    return visit(kind_, pointer_,
                 Overloaded{[=](const FloatParameter& p) { return p.unit_step_up(finer, unit); },
                            [=](const IntParameter& p) { return p.unit_step_up(unit); },
                            [](const BoolParameter&) { return 1.0f; },
                            [=](const EnumParameter& p) { return p.inner().unit_step_up(unit); }});
}

std::string ParameterRef::unit_to_text(bool include_unit, float unit) const
{
    // Bool and enum formatting takes no include_unit, since neither carries a unit.
    return visit(
        kind_, pointer_,
        Overloaded{[=](const FloatParameter& p) { return p.unit_to_text(include_unit, unit); },
                   [=](const IntParameter& p) { return p.unit_to_text(include_unit, unit); },
                   [=](const BoolParameter& p) { return p.unit_to_text(unit); },
                   [=](const EnumParameter& p) { return p.unit_to_text(unit); }});
}

std::optional<float> ParameterRef::text_to_unit(std::string_view text) const
{
    // Every kind has a text_to_unit of the same shape, so one generic lambda serves all four.
    return visit(kind_, pointer_, [text](const auto& p) { return p.text_to_unit(text); });
}

bool ParameterRef::set_unit(float unit) const
{
    // The handle is const, but the write goes through to the parameter it points at; for an enum,
    // the inner parameter is the one set.
    return visit(kind_, pointer_,
                 Overloaded{[unit](EnumParameter& p) { return p.inner().set_unit(unit); },
                            [unit](auto& p) { return p.set_unit(unit); }});
}

bool ParameterRef::set_offset(float offset) const
{
    return visit(kind_, pointer_,
                 Overloaded{[offset](EnumParameter& p) { return p.inner().set_offset(offset); },
                            [offset](auto& p) { return p.set_offset(offset); }});
}

void ParameterRef::restart_smoother(bool reset, float sample_rate) const
{
    // Nothing is done for a bool.
    visit(kind_, pointer_,
          Overloaded{[=](FloatParameter& p) { p.restart_smoother(reset, sample_rate); },
                     [=](IntParameter& p) { p.restart_smoother(reset, sample_rate); },
                     [](BoolParameter&) {},
                     [=](EnumParameter& p) { p.inner().restart_smoother(reset, sample_rate); }});
}

} // namespace vorn::params

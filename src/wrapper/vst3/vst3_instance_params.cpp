// Vst3InstanceBase: the controller's parameters. Their information, texts and values for the
// host, the host's and the editor's changes, the component handler and the units.

#include "wrapper/vst3/vst3_instance_base.hpp"

#include "params/parameter_flags.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/vst3/text_fields.hpp"

#include <cstring>
#include <utility>

namespace vorn::wrapper::vst3
{

abi::int32 Vst3InstanceBase::parameter_count() const
{
    // A parameter index is a position in hash_order, and the hash stored there is the ParamID the
    // host sees.
    return static_cast<abi::int32>(tables_.hash_order.size());
}

abi::tresult Vst3InstanceBase::parameter_info(abi::int32 index, abi::ParameterInfo* info) const
{
    if (info == nullptr || index < 0 || index >= parameter_count())
    {
        return abi::kInvalidArgument;
    }
    // Zeroing first leaves every text field empty and terminated before the copies below fill it.
    std::memset(info, 0, sizeof *info);
    const std::uint32_t hash = tables_.hash_order[static_cast<std::size_t>(index)];
    const auto unit = unit_tree_.unit_of(hash);
    // Every hash in hash_order must belong to a unit and map to a parameter. A gap means the
    // tables disagree, so the process stops instead of reporting a half-filled entry.
    if (!unit)
    {
        fatal("Inconsistent parameter data");
    }
    const params::ParameterRef* found = tables_.find_ref(hash);
    if (found == nullptr)
    {
        fatal("no entry found for key");
    }
    const params::ParameterRef& parameter = *found;
    info->id = hash;
    copy_to_tchar(info->title, parameter.name());
    copy_to_tchar(info->shortTitle, parameter.name());
    copy_to_tchar(info->units, parameter.unit());
    // A parameter with no discrete steps reports stepCount 0.
    info->stepCount = static_cast<abi::int32>(parameter.discrete_steps().value_or(0));
    info->defaultNormalizedValue = parameter.default_unit_value();
    info->unitId = *unit;
    const std::uint32_t flags = parameter.flags();
    // Hidden takes precedence over no-automation. A parameter with both flags reports read-only
    // and hidden. Bypass is added on top of whichever case applies.
    if ((flags & params::ParameterFlags::HIDDEN_FROM_HOST) != 0)
    {
        info->flags = abi::kIsReadOnly | abi::kIsHidden;
    }
    else if ((flags & params::ParameterFlags::NO_HOST_AUTOMATION) != 0)
    {
        info->flags = 0;
    }
    else
    {
        info->flags = abi::kCanAutomate;
    }
    if ((flags & params::ParameterFlags::ACTS_AS_BYPASS) != 0)
    {
        info->flags |= abi::kIsBypass;
    }
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::param_string_by_value(abi::ParamID id, abi::ParamValue value,
                                                     abi::TChar* string) const
{
    if (string == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    // The host buffer is taken to hold 128 TChars, and copy_to_tchar is bounded by that span.
    copy_to_tchar(std::span(string, 128),
                  parameter->unit_to_text(false, static_cast<float>(value)));
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::param_value_by_string(abi::ParamID id, const abi::TChar* string,
                                                     abi::ParamValue* value) const
{
    if (string == nullptr || value == nullptr)
    {
        return abi::kInvalidArgument;
    }
    // Text that is not valid UTF-16 is rejected before any parameter lookup.
    const auto text = utf16_to_utf8(string);
    if (!text)
    {
        return abi::kInvalidArgument;
    }
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const auto unit = parameter->text_to_unit(*text);
    if (!unit)
    {
        // A parse failure returns kResultFalse and leaves *value untouched.
        return abi::kResultFalse;
    }
    *value = *unit;
    return abi::kResultOk;
}

abi::ParamValue Vst3InstanceBase::normalized_to_plain(abi::ParamID id, abi::ParamValue value) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        // An unknown id passes the value through unchanged, in both conversion directions.
        return value;
    }
    return parameter->unit_to_plain(static_cast<float>(value));
}

abi::ParamValue Vst3InstanceBase::plain_to_normalized(abi::ParamID id, abi::ParamValue plain) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return plain;
    }
    return parameter->plain_to_unit(static_cast<float>(plain));
}

abi::ParamValue Vst3InstanceBase::param_normalized(abi::ParamID id) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        // An unknown id reads as 0.5.
        return 0.5;
    }
    return parameter->unit_value();
}

abi::tresult Vst3InstanceBase::set_param_normalized(abi::ParamID id, abi::ParamValue value)
{
    if (processing())
    {
        // The host delivers the same change through process.
        return abi::kResultOk;
    }
    return set_param_from_host(id, static_cast<float>(value), sample_rate());
}

abi::tresult Vst3InstanceBase::set_param_from_host(std::uint32_t hash, float value,
                                                   std::optional<float> sample_rate)
{
    const params::ParameterRef* parameter = tables_.find_ref(hash);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    // When set_unit reports false, there is no smoother restart and no notice, but the call still
    // returns kResultOk.
    if (!parameter->set_unit(value))
    {
        return abi::kResultOk;
    }
    // The smoother is restarted only when a sample rate is known.
    if (sample_rate)
    {
        parameter->restart_smoother(false, *sample_rate);
    }
    post_parameter_notice(hash);
    return abi::kResultOk;
}

Vst3InstanceBase::HandlerReference Vst3InstanceBase::handler_reference() const
{
    // The cell is borrowed only for the read and the addRef. The returned HandlerReference owns
    // that added reference, and it may hold null.
    const auto cell = component_handler_.borrow();
    abi::IComponentHandler* handler = *cell;
    if (handler != nullptr)
    {
        handler->vtbl->unknown.addRef(handler);
    }
    return HandlerReference(handler);
}

abi::tresult Vst3InstanceBase::set_component_handler(abi::IComponentHandler* handler)
{
    // The cell is borrowed only for the swap: the host may set a handler from inside a call to
    // the one before (with_handler holds no borrow then), and counts change outside it.
    if (handler != nullptr)
    {
        // The new handler is referenced before the swap. If the same handler is set twice, it
        // gains one reference here and loses one below, so its count ends unchanged.
        handler->vtbl->unknown.addRef(handler);
    }
    abi::IComponentHandler* previous = nullptr;
    {
        const auto cell = component_handler_.borrow_mut();
        previous = std::exchange(*cell, handler);
    }
    if (previous != nullptr)
    {
        // The previous handler is released after the borrow is dropped.
        previous->vtbl->unknown.release(previous);
    }
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::unit_info(abi::int32 index, abi::UnitInfo* info) const
{
    const auto& units = unit_tree_.units();
    if (info == nullptr || index < 0 || index >= static_cast<abi::int32>(units.size()))
    {
        return abi::kInvalidArgument;
    }
    std::memset(info, 0, sizeof *info);
    const auto& unit = units[static_cast<std::size_t>(index)];
    // Unit ids are the position in units() plus one. Index 0 reports id 1.
    info->id = index + 1;
    info->parentUnitId = unit.parent;
    copy_to_tchar(info->name, unit.name);
    // No unit reports a program list.
    info->programListId = abi::kNoProgramListId;
    return abi::kResultOk;
}

} // namespace vorn::wrapper::vst3

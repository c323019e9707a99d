/*
 * Moves parameter values between a live ParameterSet and a PluginState. Saving walks the tables'
 * id-to-hash map, resolves each hash to a parameter and converts its raw value with
 * stored_value_of. Loading walks the state's ids, resolves them the same way and lets apply_value
 * set a value only when the stored alternative fits the parameter's kind. Persisted fields travel
 * separately, through save_fields and load_fields, and are loaded after all parameters are set.
 */
#include "state/plugin_state_capture.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::state
{

std::optional<StoredValue> stored_value_of(const params::ParameterRef& parameter)
{
    switch (parameter.kind())
    {
    case params::ParameterKind::Float:
    {
        const float value = parameter.as_float()->raw_value();
        if (!std::isfinite(value))
        {
            return std::nullopt;
        }
        return value;
    }
    case params::ParameterKind::Int:
        return parameter.as_int()->raw_value();
    case params::ParameterKind::Bool:
        return parameter.as_bool()->raw_value();
    case params::ParameterKind::Enum:
    {
        const params::EnumParameter& enumeration = *parameter.as_enum();
        const std::int32_t index = enumeration.inner().raw_value();
        const auto& keys = enumeration.variant_keys();
        if (!keys)
        {
            // An enum without keys is saved by its index, the same i32 alternative an integer
            // parameter uses.
            return index;
        }
        if (keys->empty())
        {
            return std::nullopt;
        }
        // The index is clamped before the lookup, so with three keys an index of 5 saves keys[2]
        // and an index of -1 saves keys[0].
        const auto last = static_cast<std::int32_t>(keys->size()) - 1;
        return (*keys)[static_cast<std::size_t>(std::clamp(index, 0, last))];
    }
    }
    return std::nullopt;
}

PluginState collect_plugin_state(const ParameterSet& set,
                                 const wrapper::util::ParameterTables& tables,
                                 std::string_view version)
{
    PluginState state;
    state.version = version;
    // Entries whose hash resolves to no parameter are skipped, so the state lists only parameters
    // the instance can find again.
    for (const auto& [id, hash] : tables.hashes_by_id)
    {
        const auto* parameter = tables.find_ref(hash);
        if (parameter == nullptr)
        {
            continue;
        }
        if (auto value = stored_value_of(*parameter))
        {
            // An id already present is overwritten, so each id appears once.
            state.params.insert_or_assign(id, std::move(*value));
        }
    }
    state.fields = set.save_fields();
    return state;
}

namespace
{

void apply_value(const params::ParameterRef& parameter, const StoredValue& value)
{
    switch (parameter.kind())
    {
    case params::ParameterKind::Float:
        // A stored value of another alternative, such as an i32 for a float parameter, is ignored
        // and the parameter keeps its value.
        if (const auto* f = std::get_if<float>(&value))
        {
            // A document can hold a value outside the range (edited, damaged, or saved after such
            // a load); the signal code relies on the range (a gain ramp from 0 never ends), so
            // the value is held at the nearest bound.
            auto& parameter_value = *parameter.as_float();
            const params::FloatValueRange& range = parameter_value.range();
            parameter_value.set_plain(std::clamp(*f, range.min(), range.max()));
        }
        break;
    case params::ParameterKind::Int:
        if (const auto* i = std::get_if<std::int32_t>(&value))
        {
            parameter.as_int()->set_plain(*i);
        }
        break;
    case params::ParameterKind::Bool:
        if (const auto* b = std::get_if<bool>(&value))
        {
            parameter.as_bool()->set_plain(*b);
        }
        break;
    case params::ParameterKind::Enum:
        // An enum takes either form stored_value_of writes: an index for an enum without keys, a
        // key for one with keys.
        if (const auto* index = std::get_if<std::int32_t>(&value))
        {
            parameter.as_enum()->set_plain(*index);
        }
        else if (const auto* key = std::get_if<std::string>(&value))
        {
            // An unknown key leaves the parameter as it was.
            parameter.as_enum()->set_by_key(*key);
        }
        break;
    }
}

} // namespace

void apply_state(const PluginState& state, ParameterSet& set,
                 const wrapper::util::ParameterTables& tables, std::optional<float> sample_rate)
{
    for (const auto& [id, value] : state.params)
    {
        const auto hash = tables.hashes_by_id.find(id);
        // Ids the instance does not know are dropped without a message.
        if (hash == tables.hashes_by_id.end())
        {
            continue;
        }
        const auto* parameter = tables.find_ref(hash->second);
        if (parameter == nullptr)
        {
            continue;
        }
        apply_value(*parameter, value);
        // Without a rate the smoothers are left as they are.
        if (sample_rate)
        {
            parameter->restart_smoother(true, *sample_rate);
        }
    }
    // The fields are handed over last, once every parameter holds its loaded value.
    set.load_fields(state.fields);
}

} // namespace vorn::state

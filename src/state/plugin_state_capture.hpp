#pragma once

#include "parameter_set.hpp"
#include "params/parameter_ref.hpp"
#include "state/plugin_state.hpp"
#include "wrapper/util/parameter_tables.hpp"

#include <optional>
#include <string_view>

namespace vorn::state
{

// A parameter's unmodulated value as saved: f32, i32, bool, the key of a keyed enum or the index
// of an enum without keys. Nothing for a float that is NaN or infinite, which has no JSON form; a
// keyed enum whose index lies outside its variants saves the key of the nearest variant.
[[nodiscard]] std::optional<StoredValue> stored_value_of(const params::ParameterRef& parameter);

// The instance's state: every parameter of the tables (a float without a JSON form is left out,
// so it keeps its value when the state is loaded), the plug-in's persisted fields and `version`
// (the plug-in's VERSION). Main thread.
[[nodiscard]] PluginState collect_plugin_state(const ParameterSet& set,
                                               const wrapper::util::ParameterTables& tables,
                                               std::string_view version);

// Sets every parameter the state names and the instance knows, when the stored kind matches the
// parameter's (anything else is skipped without a message), restarts the smoothers of those
// parameters with reset when `sample_rate` is given, then hands the fields to the plug-in. The
// parameters' change callbacks run on this thread. Never fails.
void apply_state(const PluginState& state, ParameterSet& set,
                 const wrapper::util::ParameterTables& tables, std::optional<float> sample_rate);

} // namespace vorn::state

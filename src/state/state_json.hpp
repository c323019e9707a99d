#pragma once

#include "state/plugin_state.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorn::state
{

// Why write_state_json failed: a text that is not valid UTF-8, or a float that has no JSON number
// form (NaN, infinity). `message` starts with "Could not format as JSON".
struct StateFormatError
{
    std::string message;
};

// The compact document, with no white space outside strings:
// {"version":"…","params":{"id":{"f32":1.0},…},"fields":{"key":"…",…}}
// Floats are written as the shortest text that reads back as the same float, with ".0" on whole
// numbers. Main thread; allocates.
[[nodiscard]] std::variant<std::string, StateFormatError>
write_state_json(const PluginState& state);

// The state in `text`, or nothing when the text is not an acceptable document (the reason is not
// kept). Accepts an object with "version" (optional), "params" and "fields" in any order, other
// members skipped and any of the three given twice rejected, or the array [version, params,
// fields]; nothing but space, tab, CR or LF may follow, and nesting deeper than 128 is rejected.
[[nodiscard]] std::optional<PluginState> read_state_json(std::string_view text);

} // namespace vorn::state

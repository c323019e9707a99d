#pragma once

#include "vorn_prellix/state/editor_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantilla
{

// The editor's layout: the controls alone, or the controls beside the analyzer. Persisted as the
// field "editor-mode".
enum class LayoutMode : std::uint8_t
{
    Collapsed = 0,
    AnalyzerVisible = 1,
};

// The editor's logical size in each layout.
[[nodiscard]] vorn_prellix::state::EditorSize layout_size(LayoutMode mode);

// The persisted form: the JSON string "collapsed" or "analyzer-visible", quotes included.
[[nodiscard]] std::string write_layout_mode(LayoutMode mode);

// Reads the persisted form, or the object form {"collapsed": null} (the name as the only key,
// null as its value); nothing for any other text, a repeated key included.
[[nodiscard]] std::optional<LayoutMode> read_layout_mode(std::string_view json);

} // namespace quorvantilla

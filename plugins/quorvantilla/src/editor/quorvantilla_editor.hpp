#pragma once

#include "editor/editor_data.hpp"
#include "editor_context.hpp"
#include "vorn_ui/context/context.hpp"

#include <memory>
#include <string_view>

namespace quorvantilla
{

// The editor's warning under the threshold parameters.
inline constexpr std::string_view warning_text =
    "Parameter ranges and overal gain staging are still subject to change. If you use this in a "
    "project, make sure to bounce things to audio just in case they'll sound different later.";

// Builds Quorvantilla's editor: the top bar with the mode button and the title, four titled
// columns of parameter sliders, the analyzer beside them while it is shown, and the resize handle.
void editor_build(vorn::ui::Context& context, const Data& data);

// A row of a generic list: the parameter's name and its slider; `prefix` is cut from the names of
// the compressor groups' parameters (each must start with it).
void plain_row_builder(vorn::ui::Context& context, const vorn::params::ParameterRef& parameter);
void prefix_row_builder(vorn::ui::Context& context, const vorn::params::ParameterRef& parameter,
                        std::string_view prefix);

} // namespace quorvantilla

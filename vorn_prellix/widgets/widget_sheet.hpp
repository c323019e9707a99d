#pragma once

#include "vorn_ui/context/context.hpp"

#include <string_view>

namespace vorn_prellix::widgets
{

// The look of the adapter's widgets: the generic parameter list, parameter sliders and buttons,
// peak meters and the resize handle.
extern const std::string_view widget_sheet;

// Adds the widget sheet; a refusal is logged under "vorn_prellix::widgets".
void add_widget_sheet(vorn::ui::Context& context);

} // namespace vorn_prellix::widgets

#pragma once

#include "vorn_ui/basics/geometry.hpp"

#include <cairo.h>

#include <optional>

namespace vorn::ui::render
{

// Replaces the clip of `cr` with `clip`, cut to `scissor` when there is one. cairo builds clips
// from the current path, which this clears.
void clip_cairo(cairo_t* cr, Rect clip, const std::optional<Rect>& scissor);

} // namespace vorn::ui::render

#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/tree/view.hpp"

namespace vorn::ui::render
{

// Draws the area `damage` (physical pixels, widened to whole pixels and cut to the image) of the
// tree under `root` into `canvas`, and returns that area (empty when nothing was drawn). The area
// is first cleared to the root's background colour; then every view that meets it, in paint
// order (paint_order.hpp), draws its background (with rounded corners when it has a border
// radius), its border inside its bounds, and what View::draw adds. Every colour is multiplied by
// the view's opacity and its ancestors'. Nothing outside the area changes. Main thread only.
Rect draw_tree(Canvas& canvas, View& root, Rect damage, const text::FontDatabase& fonts,
               float scale_factor);

// Clears the area `damage` (widened and cut as in draw_tree) to the root's background, as
// draw_tree starts, and draws no view: a window larger than the content shows this beyond it.
// Returns that area (empty when nothing was drawn).
Rect draw_background(Canvas& canvas, const View& root, Rect damage);

} // namespace vorn::ui::render

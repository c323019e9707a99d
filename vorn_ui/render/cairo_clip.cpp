/*
 * Clears the current path and the old clip, then clips to `clip` and, when given, to `scissor` as
 * well; each cairo_clip uses up the rectangle path just built.
 */
#include "vorn_ui/render/cairo_clip.hpp"

#include <algorithm>

namespace vorn::ui::render
{

void clip_cairo(cairo_t* cr, Rect clip, const std::optional<Rect>& scissor)
{
    cairo_new_path(cr);
    cairo_reset_clip(cr);
    // Negative sizes become 0, so an inverted rectangle gives an empty clip rather than a flipped
    // one.
    cairo_rectangle(cr, clip.x, clip.y, std::max(clip.width, 0.0f), std::max(clip.height, 0.0f));
    cairo_clip(cr);
    if (scissor)
    {
        cairo_rectangle(cr, scissor->x, scissor->y, std::max(scissor->width, 0.0f),
                        std::max(scissor->height, 0.0f));
        cairo_clip(cr);
    }
}

} // namespace vorn::ui::render

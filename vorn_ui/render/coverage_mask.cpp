/*
 * Renders a path's antialiased coverage into an 8-bit alpha surface that cairo draws into and the
 * caller reads directly. cover zeroes the area and fills the path in opaque black, limited to the
 * clip, the scissor and the area. It then flushes the surface so the bytes are current; clear
 * zeroes whole rows by hand.
 */
#include "vorn_ui/render/coverage_mask.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_ui/render/cairo_clip.hpp"

#include <cstring>

namespace vorn::ui::render
{

CoverageMask::CoverageMask(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)),
      cr_(cairo_create(surface_)), data_(cairo_image_surface_get_data(surface_)),
      stride_(cairo_image_surface_get_stride(surface_))
{
    // cairo_create on a failed surface yields a context in an error state, so one check covers
    // both allocations.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        vorn::fatal("no memory for a coverage mask");
    }
}

CoverageMask::~CoverageMask()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void CoverageMask::clear(Rect area)
{
    const int left = static_cast<int>(area.x);
    const int top = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    // The surface is flushed before its pixels are written by hand and marked dirty afterwards, as
    // cairo requires for direct access; the area is truncated to whole pixels.
    cairo_surface_flush(surface_);
    for (int y = top; y < top + height; ++y)
    {
        std::memset(row(y) + left, 0, static_cast<std::size_t>(width));
    }
    cairo_surface_mark_dirty_rectangle(surface_, left, top, width, height);
}

void CoverageMask::cover(const cairo_path_t& path, Rect area, Rect clip,
                         const std::optional<Rect>& scissor)
{
    // Clearing comes before any clip is set, so the whole area reads zero even where the clip or
    // scissor leaves it undrawn.
    clear(area);
    clip_cairo(cr_, clip, scissor);
    cairo_rectangle(cr_, area.x, area.y, area.width, area.height);
    // cairo_clip intersects with the clip already set, so the fill is limited to the area as well.
    cairo_clip(cr_);
    cairo_new_path(cr_);
    cairo_append_path(cr_, &path);
    cairo_set_source_rgba(cr_, 0.0, 0.0, 0.0, 1.0);
    // Opaque black on an A8 surface writes each pixel's coverage as its alpha, using the context's
    // fill rule, left at cairo's default of non-zero winding.
    cairo_fill(cr_);
    // The flush makes reads through data_ see the fill.
    cairo_surface_flush(surface_);
}

} // namespace vorn::ui::render

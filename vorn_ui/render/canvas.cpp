/*
 * Draws into an Image through a cairo context while keeping its own list of path elements (path_),
 * which give_cairo_the_path copies into cairo only when cairo_has_path_ says cairo's path is
 * stale. Anything that replaces cairo's path, such as apply_clip or fill_below's own outline,
 * clears that flag. Source-over fills and strokes are left to cairo. Destination-alpha fills and
 * most area fills under a polyline are rasterized here instead: coverage comes from
 * column_coverage_ or a CoverageMask, and each pixel row is blended straight into the image's
 * bytes. mark_drawn then reports the changed area to cairo. Clip and scissor are stored in clip_
 * and scissor_ and applied together again whenever either one changes.
 */
#include "vorn_ui/render/canvas.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_ui/render/cairo_clip.hpp"
#include "vorn_ui/render/coverage_mask.hpp"
#include "vorn_ui/render/rectangle_path.hpp"
#include "vorn_ui/render/row_compositing.hpp"
#include "vorn_ui/text/text_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vorn::ui::render
{
namespace
{

// A horizontal gradient (its colour depends on x alone) drawn once into a row of pixels from
// x = 0 to `width`, and repeated down: cairo then copies that row under the path instead of
// computing the gradient at every pixel. The row starts at the image's left edge so that the
// gradient's points keep their coordinates, and cairo's rounding of them stays the same.
cairo_pattern_t* horizontal_gradient_row(const LinearGradient& gradient, float alpha, int width)
{
    // The row is one pixel high; the SOURCE operator writes the faded stops as they are instead of
    // blending them over the new transparent surface.
    cairo_surface_t* const row = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 1);
    cairo_t* const cr = cairo_create(row);
    cairo_pattern_t* const colours =
        cairo_pattern_create_linear(gradient.start.x, 0.0, gradient.end.x, 0.0);
    for (const GradientStop& stop : gradient.stops)
    {
        const Color faded = stop.color.faded(alpha);
        cairo_pattern_add_color_stop_rgba(colours, stop.offset, faded.r, faded.g, faded.b, faded.a);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, colours);
    cairo_paint(cr);
    cairo_pattern_destroy(colours);
    cairo_destroy(cr);

    // The pattern keeps its own reference to the row, so releasing this one leaves the surface
    // alive for as long as the pattern lives.
    cairo_pattern_t* const pattern = cairo_pattern_create_for_surface(row);
    cairo_surface_destroy(row);
    // REPEAT copies the row onto every line below it; it also wraps in x past `width`, so callers
    // make `width` reach the right edge of the filled area.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    return pattern;
}

// `area` grown to whole pixels.
Rect whole_pixels(Rect area)
{
    // An empty area stays Rect{} rather than growing to a pixel. For example, {1.5, 2.2, 3, 1}
    // becomes left 1, top 2, right ceil(4.5) = 5 and bottom ceil(3.2) = 4, which gives {1, 2, 4,
    // 2}.
    if (area.empty())
    {
        return {};
    }
    const float left = std::floor(area.x);
    const float top = std::floor(area.y);
    return {left, top, std::ceil(area.right()) - left, std::ceil(area.bottom()) - top};
}

// Calls `visit` with each point of `points` whose coordinates are finite.
template <typename Visit>
void for_each_finite(std::span<const Point> points, Visit&& visit)
{
    for (const Point& point : points)
    {
        if (std::isfinite(point.x) && std::isfinite(point.y))
        {
            visit(point);
        }
    }
}

} // namespace

// The clip starts as the whole image, and apply_clip installs it in cairo.
Canvas::Canvas(Image& image)
    : image_(&image),
      cr_(cairo_create(image.surface())), clip_{0.0f, 0.0f, static_cast<float>(image.width()),
                                                static_cast<float>(image.height())}
{
    apply_clip();
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
}

bool Canvas::draws_into(const Image& image) const
{
    // Both must match: this is also false when the image now has a different surface from the one
    // cr_ was created on.
    return image_ == &image && cairo_get_target(cr_) == image.surface();
}

void Canvas::set_clip(Rect area)
{
    // A new clip also drops any scissor.
    clip_ = area;
    scissor_.reset();
    apply_clip();
}

void Canvas::set_scissor(Rect area)
{
    scissor_ = area;
    apply_clip();
}

void Canvas::reset_scissor()
{
    // Nothing is reapplied when there is no scissor, because apply_clip would needlessly discard
    // cairo's copy of the path.
    if (scissor_)
    {
        scissor_.reset();
        apply_clip();
    }
}

void Canvas::set_global_alpha(float alpha)
{
    // Clamped here, and later applied to every colour and gradient stop through faded.
    global_alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}

void Canvas::begin_path()
{
    path_.clear();
    cairo_has_path_ = false;
}

void Canvas::move_to(Point point)
{
    add({PathElement::Kind::MoveTo, point, {}, 0.0f});
}

void Canvas::line_to(Point point)
{
    add({PathElement::Kind::LineTo, point, {}, 0.0f});
}

void Canvas::close_path()
{
    add({PathElement::Kind::Close, {}, {}, 0.0f});
}

void Canvas::rounded_rect(Rect area, float radius)
{
    // The radius is clamped to half the shorter side: a 10×4 area with radius 5 gets r = 2. A zero
    // or NaN result fails the test below and becomes a plain rectangle.
    const float r = std::clamp(radius, 0.0f, std::min(area.width, area.height) / 2.0f);
    if (!(r > 0.0f))
    {
        rect(area);
        return;
    }
    add({PathElement::Kind::RoundedRectangle, {area.x, area.y}, {area.width, area.height}, r});
}

void Canvas::fill(const Paint& paint)
{
    // Destination-alpha fills are computed by hand and only accept a plain colour; a gradient is
    // fatal.
    switch (blend_mode_)
    {
    case BlendMode::SourceOver:
        break;
    case BlendMode::DestinationAlpha:
        if (const Color* const color = std::get_if<Color>(&paint))
        {
            blend_path(*color);
            return;
        }
        vorn::fatal("the destination-alpha blend fills with a colour, not a gradient");
    }
    give_cairo_the_path();
    set_source(paint, true);
    // The preserve variant keeps cairo's path, so cairo_has_path_ stays true and a following
    // stroke reuses it.
    cairo_fill_preserve(cr_);
}

void Canvas::fill_below(std::span<const Point> points, float bottom, const Paint& paint)
{
    // Fills the region between the polyline through the finite points and the horizontal line y =
    // bottom. Without a finite bottom it draws nothing.
    if (!std::isfinite(bottom))
    {
        return;
    }
    const auto* const gradient = std::get_if<LinearGradient>(&paint);
    // A gradient that changes along y cannot be drawn from a single row, so this case builds the
    // outline as a cairo path and leaves the fill to cairo.
    if (gradient != nullptr && gradient->start.y != gradient->end.y)
    {
        cairo_new_path(cr_);
        // cairo's path no longer matches path_, and cairo_fill below consumes it in any case.
        cairo_has_path_ = false;
        std::optional<float> last_x;
        for_each_finite(points,
                        [&](Point point)
                        {
                            if (!last_x)
                            {
                                // The outline begins on the bottom line below the first point, so
                                // the fill goes straight up to it.
                                cairo_move_to(cr_, point.x, bottom);
                            }
                            cairo_line_to(cr_, point.x, point.y);
                            last_x = point.x;
                        });
        if (last_x)
        {
            cairo_line_to(cr_, *last_x, bottom);
            cairo_close_path(cr_);
            set_source(paint, true);
            cairo_fill(cr_);
        }
        return;
    }

    // top and lowest start at bottom, so the box includes the bottom line whether the points lie
    // above or below it. With no finite point, left stays +∞ and right −∞, the area is empty and
    // the function returns before `first` is read.
    float left = std::numeric_limits<float>::infinity();
    float right = -left;
    float top = bottom;
    float lowest = bottom;
    for_each_finite(points,
                    [&](Point point)
                    {
                        left = std::min(left, point.x);
                        right = std::max(right, point.x);
                        top = std::min(top, point.y);
                        lowest = std::max(lowest, point.y);
                    });
    const Rect area = drawable().intersection({left, top, right - left, lowest - top});
    if (area.empty())
    {
        return;
    }
    // The outline: up the first point's vertical (which adds nothing), along the points, down
    // the last one's and back along the bottom.
    column_coverage_.start(area);
    std::optional<Point> first;
    Point previous;
    for_each_finite(points,
                    [&](Point point)
                    {
                        if (first)
                        {
                            column_coverage_.add_line(previous, point);
                        }
                        else
                        {
                            first = point;
                        }
                        previous = point;
                    });
    // Closes the outline along the bottom line. The vertical edges at both ends add no coverage
    // for this rasterizer, so they are not added.
    column_coverage_.add_line({previous.x, bottom}, {first->x, bottom});

    // The row starts at x = 0 and is ceil(area.right()) wide, so an image column x reads
    // source_row_[x].
    paint_source_row(paint, static_cast<int>(std::ceil(area.right())));
    // With ARGB32 read as a native 32-bit word, the alpha sits in the top byte, so the row counts
    // as opaque only when every pixel's alpha byte is 0xFF.
    const bool opaque = std::all_of(source_row_.begin(), source_row_.end(),
                                    [](std::uint32_t colour) { return (colour >> 24) == 0xFFU; });
    const std::span<std::uint8_t> pixels = image_->data();
    const int stride = image_->stride();
    column_coverage_.take_rows(
        [&](int x, int y, std::span<const std::uint8_t> coverages)
        {
            // Each ARGB32 pixel is 4 bytes; a row starts y × stride bytes into the image.
            source_over_row(std::span(source_row_).subspan(static_cast<std::size_t>(x)), coverages,
                            opaque,
                            pixels.data() + static_cast<std::ptrdiff_t>(y) * stride +
                                static_cast<std::ptrdiff_t>(x) * 4);
        });
    // The pixels were written without cairo, so cairo has to be told which area changed.
    mark_drawn(area);
}

void Canvas::stroke(const Paint& paint, float width)
{
    // A zero, negative or NaN width draws nothing. Strokes always go through cairo, whatever the
    // blend mode.
    if (!(width > 0.0f))
    {
        return;
    }
    give_cairo_the_path();
    set_source(paint, false);
    cairo_set_line_width(cr_, width);
    cairo_stroke_preserve(cr_);
}

void Canvas::blend_path(Color color)
{
    // A path made only of separate rectangles skips cairo and the mask and goes straight to the
    // column coverage.
    if (find_separate_rectangles(path_, rectangles_))
    {
        blend_held_rectangles(color);
        return;
    }
    const Rect area = covered_pixels();
    if (area.empty())
    {
        return;
    }
    // The mask is created on first use at the image's size and kept for later fills.
    if (!coverage_)
    {
        coverage_ = std::make_unique<CoverageMask>(image_->width(), image_->height());
    }
    // covered_pixels has already given cairo the path; the copy belongs to this function and is
    // destroyed after use.
    cairo_path_t* const path = cairo_copy_path(cr_);
    coverage_->cover(*path, area, clip_, scissor_);
    cairo_path_destroy(path);
    blend_rows(color,
               [&](const auto& blend_image_row)
               {
                   // covered_pixels returns whole-pixel bounds, so these casts lose nothing.
                   const auto left = static_cast<int>(area.x);
                   const auto width = static_cast<std::size_t>(area.width);
                   for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
                   {
                       blend_image_row(left, y, {coverage_->row(y) + left, width});
                   }
               });
    mark_drawn(area);
}

void Canvas::blend_held_rectangles(Color color)
{
    Rect bounds;
    for (const Rect& r : rectangles_)
    {
        bounds = bounds.united(r);
    }
    // The union of all the rectangles, cut to the clip, scissor and image.
    const Rect covered = bounds.intersection(drawable());
    if (covered.empty())
    {
        return;
    }
    column_coverage_.start(covered);
    for (const Rect& r : rectangles_)
    {
        column_coverage_.add_rectangle(r);
    }
    blend_rows(color,
               [&](const auto& blend_image_row) { column_coverage_.take_rows(blend_image_row); });
    // covered may have fractional edges; whole_pixels widens it so every partly touched pixel is
    // marked.
    mark_drawn(whole_pixels(covered));
}

template <typename EachRow>
void Canvas::blend_rows(Color color, const EachRow& each_row)
{
    // Produces the premultiplied source: colour (1, 0.5, 0, 0.5) with global alpha 0.8 gives alpha
    // 0.4 and source (0.4, 0.2, 0). Each channel is clamped to 0..1 first.
    const float alpha = std::clamp(color.a, 0.0f, 1.0f) * global_alpha_;
    const std::array<float, 3> source = {std::clamp(color.r, 0.0f, 1.0f) * alpha,
                                         std::clamp(color.g, 0.0f, 1.0f) * alpha,
                                         std::clamp(color.b, 0.0f, 1.0f) * alpha};
    const std::span<std::uint8_t> pixels = image_->data();
    const int stride = image_->stride();
    each_row(
        [&](int x, int y, std::span<const std::uint8_t> coverages)
        {
            blend_row(source, coverages,
                      pixels.data() + static_cast<std::ptrdiff_t>(y) * stride +
                          static_cast<std::ptrdiff_t>(x) * 4);
        });
}

void Canvas::draw_text(const text::TextLayout& layout, Point top_left, Color color)
{
    const text::FontFace& face = layout.face();
    const float left = std::round(top_left.x);
    const auto lines = layout.lines();
    // The source is set once here and each glyph mask below is painted with it.
    set_source(color, false);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const float baseline =
            std::round(top_left.y + layout.ascent() + static_cast<float>(i) * layout.line_height());
        for (const text::PlacedGlyph& placed : lines[i].glyphs)
        {
            const text::FontFace::Glyph& glyph = face.glyph(layout.size_px(), placed.index);
            // A glyph with no mask has nothing to paint.
            if (glyph.mask == nullptr)
            {
                continue;
            }
            // Glyph origins on whole pixels, as the glyphs were rendered for.
            const double x = left + std::round(placed.x) + static_cast<float>(glyph.left);
            // The mask's top edge lies glyph.top pixels above the baseline.
            const double y = baseline + std::round(placed.y) - static_cast<float>(glyph.top);
            cairo_mask_surface(cr_, glyph.mask, x, y);
        }
    }
}

void Canvas::clear(Color color)
{
    const Color faded = color.faded(global_alpha_);
    // SOURCE replaces each pixel, alpha included, instead of blending over it.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    // Over black: the premultiplied colour, opaque.
    cairo_set_source_rgb(cr_, faded.r * faded.a, faded.g * faded.a, faded.b * faded.a);
    cairo_paint(cr_);
    // The operator goes back to OVER so that later cairo fills blend.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::apply_clip()
{
    clip_cairo(cr_, clip_, scissor_);
    // clip_cairo clears cairo's current path, so it must be rebuilt from path_ before the next
    // use.
    cairo_has_path_ = false;
}

void Canvas::give_cairo_the_path()
{
    if (cairo_has_path_)
    {
        return;
    }
    // Drops whatever path cairo has before rebuilding from path_.
    cairo_new_path(cr_);
    constexpr double quarter = std::numbers::pi / 2.0;
    for (const PathElement& element : path_)
    {
        const double left = element.point.x;
        const double top = element.point.y;
        const double right = element.point.x + element.size.width;
        const double bottom = element.point.y + element.size.height;
        const double r = element.radius;
        switch (element.kind)
        {
        case PathElement::Kind::MoveTo:
            cairo_move_to(cr_, left, top);
            break;
        case PathElement::Kind::LineTo:
            cairo_line_to(cr_, left, top);
            break;
        case PathElement::Kind::Close:
            cairo_close_path(cr_);
            break;
        case PathElement::Kind::Rectangle:
            cairo_rectangle(cr_, left, top, element.size.width, element.size.height);
            break;
        case PathElement::Kind::RoundedRectangle:
            // new_sub_path keeps the first arc from being joined by a line to the previous point.
            // The four arcs then run clockwise in y-down coordinates, starting at the top-right
            // corner.
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, right - r, top + r, r, -quarter, 0.0);
            cairo_arc(cr_, right - r, bottom - r, r, 0.0, quarter);
            cairo_arc(cr_, left + r, bottom - r, r, quarter, 2.0 * quarter);
            cairo_arc(cr_, left + r, top + r, r, 2.0 * quarter, 3.0 * quarter);
            cairo_close_path(cr_);
            break;
        }
    }
    cairo_has_path_ = true;
}

void Canvas::set_source(const Paint& paint, bool for_fill)
{
    if (const Color* const color = std::get_if<Color>(&paint))
    {
        const Color faded = color->faded(global_alpha_);
        cairo_set_source_rgba(cr_, faded.r, faded.g, faded.b, faded.a);
        return;
    }
    const auto& gradient = std::get<LinearGradient>(paint);
    // Only fills with a gradient that is constant in y use the single-row pattern. Strokes, other
    // gradients and paths that cover no pixel fall through to a normal linear pattern.
    const Rect filled = for_fill && gradient.start.y == gradient.end.y ? covered_pixels() : Rect{};
    if (!filled.empty())
    {
        cairo_pattern_t* const row =
            horizontal_gradient_row(gradient, global_alpha_, static_cast<int>(filled.right()));
        cairo_set_source(cr_, row);
        cairo_pattern_destroy(row);
        return;
    }
    cairo_pattern_t* const pattern = cairo_pattern_create_linear(gradient.start.x, gradient.start.y,
                                                                 gradient.end.x, gradient.end.y);
    for (const GradientStop& stop : gradient.stops)
    {
        const Color faded = stop.color.faded(global_alpha_);
        cairo_pattern_add_color_stop_rgba(pattern, stop.offset, faded.r, faded.g, faded.b, faded.a);
    }
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
}

Rect Canvas::drawable() const
{
    // The area a fill may touch: the clip, cut to the image and then to the scissor if there is
    // one.
    const Rect inside_image = clip_.intersection(
        {0.0f, 0.0f, static_cast<float>(image_->width()), static_cast<float>(image_->height())});
    return scissor_ ? inside_image.intersection(*scissor_) : inside_image;
}

void Canvas::paint_source_row(const Paint& paint, int width)
{
    source_row_.resize(static_cast<std::size_t>(width));
    // cairo draws straight into source_row_'s memory; the stride is 4 bytes per pixel, with no
    // padding.
    cairo_surface_t* const row = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(source_row_.data()), CAIRO_FORMAT_ARGB32, width, 1,
        width * static_cast<int>(sizeof(std::uint32_t)));
    cairo_t* const cr = cairo_create(row);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (const Color* const color = std::get_if<Color>(&paint))
    {
        const Color faded = color->faded(global_alpha_);
        cairo_set_source_rgba(cr, faded.r, faded.g, faded.b, faded.a);
    }
    else
    {
        // Its points keep their coordinates, so cairo rounds them as in fill.
        const auto& gradient = std::get<LinearGradient>(paint);
        cairo_pattern_t* const colours =
            cairo_pattern_create_linear(gradient.start.x, 0.0, gradient.end.x, 0.0);
        for (const GradientStop& stop : gradient.stops)
        {
            const Color faded = stop.color.faded(global_alpha_);
            cairo_pattern_add_color_stop_rgba(colours, stop.offset, faded.r, faded.g, faded.b,
                                              faded.a);
        }
        cairo_set_source(cr, colours);
        cairo_pattern_destroy(colours);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishing flushes cairo's drawing into source_row_ before the caller reads it.
    cairo_surface_finish(row);
    cairo_surface_destroy(row);
}

void Canvas::mark_drawn(Rect area)
{
    // floor and ceil widen fractional edges so every partly touched pixel is included.
    const auto left = static_cast<int>(std::floor(area.x));
    const auto top = static_cast<int>(std::floor(area.y));
    cairo_surface_mark_dirty_rectangle(image_->surface(), left, top,
                                       static_cast<int>(std::ceil(area.right())) - left,
                                       static_cast<int>(std::ceil(area.bottom())) - top);
}

Rect Canvas::covered_pixels()
{
    // cairo needs the path to measure its extents; it is kept there for the fill or mask that
    // follows.
    give_cairo_the_path();
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    double clip_x1 = 0.0;
    double clip_y1 = 0.0;
    double clip_x2 = 0.0;
    double clip_y2 = 0.0;
    cairo_clip_extents(cr_, &clip_x1, &clip_y1, &clip_x2, &clip_y2);
    // The path extents cut to the clip extents and the image, widened to whole pixels: path x
    // 2.3..7.6 under a clip of 0..5 gives left 2 and right 5.
    const double left = std::floor(std::max({x1, clip_x1, 0.0}));
    const double top = std::floor(std::max({y1, clip_y1, 0.0}));
    const double right = std::ceil(std::min({x2, clip_x2, static_cast<double>(image_->width())}));
    const double bottom = std::ceil(std::min({y2, clip_y2, static_cast<double>(image_->height())}));
    // No overlap gives Rect{}, which callers treat as nothing to draw.
    if (right <= left || bottom <= top)
    {
        return {};
    }
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
            static_cast<float>(bottom - top)};
}

} // namespace vorn::ui::render

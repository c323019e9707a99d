#pragma once

#include "vorn_ui/basics/color.hpp"
#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/render/blend_mode.hpp"
#include "vorn_ui/render/column_coverage.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/render/paint.hpp"
#include "vorn_ui/render/path_element.hpp"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vorn::ui::text
{
class TextLayout;
} // namespace vorn::ui::text

namespace vorn::ui::render
{

class CoverageMask;

// Vector drawing into an Image, in the image's physical pixels, antialiased. A path is built with
// begin_path and the path commands and stays until the next begin_path, so it can be filled and
// then stroked. Nothing is drawn outside the clip (the area being drawn, which the tree renderer
// sets) and the scissor (which custom drawing sets). Every colour drawn is multiplied by the
// global alpha. Main thread only.
class Canvas
{
public:
    // The clip is the whole image, with no scissor, a global alpha of 1 and the SourceOver blend.
    // `image` must outlive the canvas and stay where it is.
    explicit Canvas(Image& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] Image& image() const { return *image_; }
    // Whether the canvas draws into `image` as it is now (not since replaced by another).
    [[nodiscard]] bool draws_into(const Image& image) const;

    // Limits all drawing to `area` (for the tree renderer) and removes the scissor.
    void set_clip(Rect area);
    [[nodiscard]] Rect clip() const { return clip_; }
    // Limits drawing further, to the part of `area` inside the clip, until reset_scissor.
    void set_scissor(Rect area);
    void reset_scissor();
    // 0..1; the tree renderer sets the drawn view's opacity times its ancestors'.
    void set_global_alpha(float alpha);
    [[nodiscard]] float global_alpha() const { return global_alpha_; }
    // How fill lays a colour over the image; the other drawing calls always draw source-over.
    // A view that changes it sets it back (the tree renderer does too, before each view).
    void set_blend_mode(BlendMode mode) { blend_mode_ = mode; }
    [[nodiscard]] BlendMode blend_mode() const { return blend_mode_; }

    void begin_path();
    void move_to(Point point);
    void line_to(Point point);
    void close_path();
    // A closed rectangle, as a sub-path of its own: from (x, y) across to x + width, down to
    // y + height, back and up (a negative width or height runs the other way).
    void rect(Rect area)
    {
        add({PathElement::Kind::Rectangle, {area.x, area.y}, {area.width, area.height}, 0.0f});
    }
    // A closed rectangle with quarter-circle corners of `radius` (at most half the shorter side).
    void rounded_rect(Rect area, float radius);

    // Fills the path (non-zero winding) in the blend mode. SourceOver leaves it to cairo.
    // DestinationAlpha takes a colour alone (a gradient is fatal) and covers a path of separate
    // rectangle commands (rectangle_path.hpp) by their exact areas, at a cost that grows with
    // their widths, not their areas; any other path by cairo's coverage.
    void fill(const Paint& paint);
    // Fills the region between the line through `points` (by increasing x; points that are not
    // finite are skipped) and the level y = `bottom`: the closed path from (first x, bottom)
    // through the points to (last x, bottom), as fill would fill it; the current path stays.
    // Made for a spectrum's outline, whose top edge zig-zags many times inside a pixel column:
    // each pixel's coverage comes from exact areas (column_coverage.hpp) instead of cairo's scan
    // converter, so the cost grows with the points and the pixels only. Edge pixels differ from
    // fill's by cairo's sampling. A gradient that is not horizontal is left to fill.
    void fill_below(std::span<const Point> points, float bottom, const Paint& paint);
    // Strokes the path with lines `width` pixels wide (mitred joins, flat ends).
    void stroke(const Paint& paint, float width);

    // Draws the lines of `layout`, the first line's top-left corner at `top_left` (rounded to
    // whole pixels, as are the baselines, so text stays crisp wherever it moves).
    void draw_text(const text::TextLayout& layout, Point top_left, Color color);

    // Replaces every pixel of the clip and scissor with `color` laid over black.
    void clear(Color color);

private:
    void apply_clip();
    // The DestinationAlpha fill of the path with `color`.
    void blend_path(Color color);
    // Blends the rectangles held in rectangles_ (non-overlapping) into the image.
    void blend_held_rectangles(Color color);
    // Blends `color` into each covered pixel that `each_row` hands out.
    template <typename EachRow>
    void blend_rows(Color color, const EachRow& each_row);
    // Inline: the analyzer adds thousands of rectangles a frame.
    void add(const PathElement& element)
    {
        path_.push_back(element);
        cairo_has_path_ = false;
    }
    // Builds cairo's path from path_, unless it holds it already.
    void give_cairo_the_path();
    // `for_fill`: the source fills the path (and may take the shortcut of horizontal gradients).
    void set_source(const Paint& paint, bool for_fill);
    // The pixels the path may touch inside the clip and scissor; empty when there are none.
    [[nodiscard]] Rect covered_pixels();
    // The clip cut to the scissor and the image.
    [[nodiscard]] Rect drawable() const;
    // Fills source_row_ with `paint` (horizontal, or a colour) from x = 0 to `width`, as
    // premultiplied ARGB words painted by cairo.
    void paint_source_row(const Paint& paint, int width);
    // Tells cairo about pixels written directly into the image, widened to whole pixels.
    void mark_drawn(Rect area);

    Image* image_;
    cairo_t* cr_;
    Rect clip_;
    std::optional<Rect> scissor_;
    std::vector<PathElement> path_;
    // Whether cairo's current path is path_ (cairo's clips and the canvas's own fills replace it).
    bool cairo_has_path_ = true;
    float global_alpha_ = 1.0f;
    BlendMode blend_mode_ = BlendMode::SourceOver;
    std::unique_ptr<CoverageMask> coverage_; // made at the first blended fill of another path
    ColumnCoverage column_coverage_;
    std::vector<Rect> rectangles_;
    std::vector<std::uint32_t> source_row_;
};

} // namespace vorn::ui::render

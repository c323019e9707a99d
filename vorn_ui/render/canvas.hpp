#pragma once

#include "vorn_ui/color.hpp"
#include "vorn_ui/geometry.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/render/paint.hpp"

#include <cairo.h>

#include <memory>
#include <optional>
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
    // The clip is the whole image, with no scissor and a global alpha of 1. `image` must outlive
    // the canvas and stay where it is.
    explicit Canvas(Image& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] Image& image() const { return *image_; }

    // Limits all drawing to `area` (for the tree renderer) and removes the scissor.
    void set_clip(Rect area);
    [[nodiscard]] Rect clip() const { return clip_; }
    // Limits drawing further, to the part of `area` inside the clip, until reset_scissor.
    void set_scissor(Rect area);
    void reset_scissor();
    // 0..1; the tree renderer sets the drawn view's opacity times its ancestors'.
    void set_global_alpha(float alpha);
    [[nodiscard]] float global_alpha() const { return global_alpha_; }

    void begin_path();
    void move_to(Point point);
    void line_to(Point point);
    void close_path();
    // A closed rectangle, as a sub-path of its own.
    void rect(Rect area);
    // A closed rectangle with quarter-circle corners of `radius` (at most half the shorter side).
    void rounded_rect(Rect area, float radius);

    // Fills the path (non-zero winding).
    void fill(const Paint& paint);
    // Strokes the path with lines `width` pixels wide (mitred joins, flat ends).
    void stroke(const Paint& paint, float width);
    // Fills the path with the blend whose source factor is DST_ALPHA and destination factor
    // ONE_MINUS_DST_COLOR, for colour and alpha: per channel out = s·d_a + d·(1 − d), where s is
    // `color` premultiplied by its alpha (and the global alpha) and d_a is 1 (the image has no
    // alpha). Edge pixels that the path covers in part move there by their coverage:
    // out = d + (s + d·(1 − d) − d)·coverage. Results are clamped to 0..1.
    void fill_with_destination_alpha_blend(Color color);

    // Draws the lines of `layout`, the first line's top-left corner at `top_left` (rounded to
    // whole pixels, as are the baselines, so text stays crisp wherever it moves).
    void draw_text(const text::TextLayout& layout, Point top_left, Color color);

    // Replaces every pixel of the clip and scissor with `color` laid over black.
    void clear(Color color);

private:
    void apply_clip();
    // `for_fill`: the source fills the path (and may take the shortcut of horizontal gradients).
    void set_source(const Paint& paint, bool for_fill);
    // The pixels the path may touch inside the clip and scissor; empty when there are none.
    [[nodiscard]] Rect covered_pixels() const;

    Image* image_;
    cairo_t* cr_;
    Rect clip_;
    std::optional<Rect> scissor_;
    float global_alpha_ = 1.0f;
    std::unique_ptr<CoverageMask> coverage_; // made at the first blended fill
};

} // namespace vorn::ui::render

/*
 * Redraws a damaged area of a view tree. The area is rounded out to whole pixels, cut to the
 * image, clipped to, and cleared with the root's background. Each view in paint order that meets
 * the area then draws its box and its own content. The canvas's alpha, blend mode and scissor are
 * reset before each view and again at the end.
 */
#include "vorn_ui/render/tree_renderer.hpp"

#include "vorn_ui/render/paint_order.hpp"
#include "vorn_ui/tree/draw_context.hpp"

#include <cmath>

namespace vorn::ui::render
{
namespace
{

// `area` grown to whole pixels, so the clear covers every pixel it touches entirely.
Rect whole_pixels(Rect area)
{
    // For example, x 1.5 and width 2 give left 1 and right ceil(3.5) = 4, so the width is 3.
    const float left = std::floor(area.x);
    const float top = std::floor(area.y);
    return {left, top, std::ceil(area.right()) - left, std::ceil(area.bottom()) - top};
}

float inherited_opacity(const View& view)
{
    float opacity = 1.0f;
    for (const View* v = &view; v != nullptr; v = v->parent())
    {
        opacity *= v->computed().opacity;
    }
    return opacity;
}

void draw_box(Canvas& canvas, const View& view, bool background, float scale_factor)
{
    const ComputedStyle& style = view.computed();
    const Rect bounds = view.bounds();
    if (background && style.background_color.a > 0.0f)
    {
        canvas.begin_path();
        canvas.rounded_rect(bounds, style.border_radius_px * scale_factor);
        canvas.fill(style.background_color);
    }
    // The border lies inside the bounds: its centre line runs half its width in.
    const float border = std::round(style.border_width_px * scale_factor);
    if (border > 0.0f && style.border_color.a > 0.0f)
    {
        // With border 2 and bounds 0,0,10,10, the rectangle is 1,1,8,8, and a stroke 2 wide covers
        // 0..10 exactly.
        const float half = border / 2.0f;
        canvas.begin_path();
        canvas.rect(
            {bounds.x + half, bounds.y + half, bounds.width - border, bounds.height - border});
        canvas.stroke(style.border_color, border);
    }
}

} // namespace

Rect draw_background(Canvas& canvas, const View& root, Rect damage)
{
    const Image& image = canvas.image();
    const Rect area = whole_pixels(damage).intersection(
        {0.0f, 0.0f, static_cast<float>(image.width()), static_cast<float>(image.height())});
    if (area.empty())
    {
        return {};
    }
    // The clip keeps every later drawing, views included, inside the area.
    canvas.set_clip(area);
    canvas.set_global_alpha(root.computed().opacity);
    canvas.clear(root.computed().background_color);
    canvas.set_global_alpha(1.0f);
    return area;
}

Rect draw_tree(Canvas& canvas, View& root, Rect damage, const text::FontDatabase& fonts,
               float scale_factor)
{
    const Rect area = draw_background(canvas, root, damage);
    if (area.empty())
    {
        return {};
    }

    DrawContext context{canvas, fonts, scale_factor};
    for (View* const view : paint_order(root))
    {
        if (!view->bounds().intersects(area))
        {
            continue;
        }
        // Each view starts from the same state, whatever the view before it changed.
        canvas.set_global_alpha(inherited_opacity(*view));
        canvas.set_blend_mode(BlendMode::SourceOver);
        canvas.reset_scissor();
        // The clear has drawn the root's background already.
        draw_box(canvas, *view, view != &root, scale_factor);
        canvas.begin_path();
        view->draw(context);
    }
    // Leaves the canvas in its default state for whatever draws next.
    canvas.reset_scissor();
    canvas.begin_path();
    canvas.set_global_alpha(1.0f);
    canvas.set_blend_mode(BlendMode::SourceOver);
    return area;
}

} // namespace vorn::ui::render

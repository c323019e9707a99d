/*
 * Implements the corner zoom handle. A left press on the handle's lower-right triangle captures
 * the mouse and records the toolkit's user scale, the window scale factor and the cursor position.
 * Each later move sets the user scale to the starting scale times the ratio of the current cursor
 * position to the pressed one. A left release ends the drag, and draw adds only the triangle.
 */
#include "vorn_prellix/widgets/corner_resizer.hpp"

#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/tree/draw_context.hpp"

#include <cmath>

namespace vorn_prellix::widgets
{

CornerResizer& CornerResizer::create(vorn::ui::Context& context)
{
    return context.add<CornerResizer>();
}

CornerResizer::CornerResizer() : View("resize-handle") {}

bool CornerResizer::hit(float x, float y) const
{
    const vorn::ui::Rect b = bounds();
    // Cross-multiplied so that nothing is divided by the width or height. For a 20 x 20 box at (0,
    // 0), the corner (20, 20) gives 400 and hits, the point (10, 10) on the diagonal gives 0 and
    // hits, and (0, 0) gives -400 and misses.
    return b.height * (x - b.x) + b.width * (y - b.y - b.height) >= 0.0f;
}

void CornerResizer::event(vorn::ui::Context& context, vorn::ui::Event& event)
{
    using namespace vorn::ui;
    if (const auto* press = window_event_as<MousePress>(event))
    {
        const Point cursor = context.cursor();
        if (press->button == MouseButton::Left && hit(cursor.x, cursor.y))
        {
            context.capture(*this);
            set_state(PseudoState::Active, true);
            dragging_ = true;
            start_scale_ = context.user_scale();
            start_dpi_ = static_cast<float>(context.scale_factor());
            start_x_ = cursor.x * start_dpi_;
            start_y_ = cursor.y * start_dpi_;
            event.set_handled();
        }
    }
    else if (const auto* move = window_event_as<MouseMove>(event))
    {
        set_state(PseudoState::Hover, hit(move->x, move->y));
        if (dragging_)
        {
            // Both positions are scaled by the same start_dpi_, so it cancels. A press at x 400
            // and a move to x 600 give 1.5, turning a starting scale of 1.0 into 1.5; the larger
            // of the two axis ratios wins.
            const float rx = move->x * start_dpi_ / start_x_;
            const float ry = move->y * start_dpi_ / start_y_;
            // fmax ignores one NaN; it is NaN only when both are.
            const double ratio = std::fmax(rx, ry);
            const double scale = start_scale_ * ratio;
            // Written so that NaN ends at the smallest scale.
            context.set_user_scale(scale >= max_scale   ? max_scale
                                   : scale >= min_scale ? scale
                                                        : min_scale);
        }
    }
    else if (const auto* release = window_event_as<MouseRelease>(event))
    {
        // Only the left button ends a drag, matching the press that began it; other releases leave
        // the capture in place.
        if (release->button == MouseButton::Left && dragging_)
        {
            context.release_capture(*this);
            set_state(PseudoState::Active, false);
            dragging_ = false;
        }
    }
}

void CornerResizer::draw(vorn::ui::DrawContext& context) const
{
    // The background and the border are the renderer's; the handle adds its triangle.
    const vorn::ui::Rect b = bounds();
    if (b.width == 0.0f || b.height == 0.0f)
    {
        return;
    }
    // Half the border width, rounded to whole physical pixels, keeps the triangle inside the
    // border. A 1-pixel border at scale 1.5 rounds to 2, which gives an inset of 1.
    const float inset = std::round(computed().border_width_px * context.scale_factor) / 2.0f;
    auto& canvas = context.canvas;
    canvas.begin_path();
    canvas.move_to({b.x + inset, b.bottom() - inset});
    canvas.line_to({b.right() - inset, b.bottom() - inset});
    canvas.line_to({b.right() - inset, b.y + inset});
    canvas.close_path();
    canvas.fill(computed().color);
}

} // namespace vorn_prellix::widgets

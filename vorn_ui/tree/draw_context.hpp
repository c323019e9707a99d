#pragma once

namespace vorn::ui::render
{
class Canvas;
} // namespace vorn::ui::render

namespace vorn::ui::text
{
class FontDatabase;
} // namespace vorn::ui::text

namespace vorn::ui
{

// What a view draws with: the canvas of the frame (physical pixels, clipped to the area being
// drawn), the fonts and the scale factor.
struct DrawContext
{
    render::Canvas& canvas;
    const text::FontDatabase& fonts;
    // Physical pixels per logical pixel.
    float scale_factor = 1.0f;
};

} // namespace vorn::ui

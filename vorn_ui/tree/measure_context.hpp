#pragma once

namespace vorn::ui::text
{
class FontDatabase;
} // namespace vorn::ui::text

namespace vorn::ui
{

// What a view needs to measure its content for the layout.
struct MeasureContext
{
    const text::FontDatabase& fonts;
    // Physical pixels per logical pixel.
    float scale_factor = 1.0f;
};

} // namespace vorn::ui

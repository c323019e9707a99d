/*
 * Converts between a unit value and a physical x position on a view. Both directions measure from
 * the inner edges of the view's border, rounded to whole pixels, so inside 0..1 each function
 * undoes the other.
 */
#include "vorn_prellix/widgets/position_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace vorn_prellix::widgets
{
namespace
{

float border_pixels(const vorn::ui::View& view, float scale_factor)
{
    return std::round(view.computed().border_width_px * scale_factor);
}

// std::clamp hands a NaN back as it is.
float clamp_unit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

float normalized_to_x(const vorn::ui::View& view, float scale_factor, float normalized)
{
    const vorn::ui::Rect bounds = view.bounds();
    const float border = border_pixels(view, scale_factor);
    return bounds.x + border + (bounds.width - 2.0f * border) * clamp_unit(normalized);
}

float x_to_normalized(const vorn::ui::View& view, float scale_factor, float x)
{
    const vorn::ui::Rect bounds = view.bounds();
    const float border = border_pixels(view, scale_factor);
    // Example: bounds x 10, width 102 and a 1 px border give an inner span from 11 to 111, so x 61
    // maps to (61 - 11) / 100 = 0.5.
    return clamp_unit((x - (bounds.x + border)) / (bounds.width - 2.0f * border));
}

} // namespace vorn_prellix::widgets

/*
 * Merges another property set into this one property by property: each value set in `over`
 * replaces this one's, and an unset one leaves it as it was. Overlaying sets in order thus lets
 * later ones win.
 */
#include "vorn_ui/tree/style_properties.hpp"

namespace vorn::ui
{
namespace
{

template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from)
{
    // An unset value never clears one already set.
    if (from)
    {
        into = from;
    }
}

} // namespace

void StyleProperties::overlay(const StyleProperties& over)
{
    take(background_color, over.background_color);
    take(color, over.color);
    take(border_color, over.border_color);
    take(border_width_px, over.border_width_px);
    take(border_radius_px, over.border_radius_px);
    take(opacity, over.opacity);
    take(font_family, over.font_family);
    take(font_size, over.font_size);
    take(font_weight, over.font_weight);
    take(layout_type, over.layout_type);
    take(position_type, over.position_type);
    take(display, over.display);
    take(left, over.left);
    take(right, over.right);
    take(top, over.top);
    take(bottom, over.bottom);
    take(width, over.width);
    take(height, over.height);
    take(min_width, over.min_width);
    take(min_height, over.min_height);
    take(child_left, over.child_left);
    take(child_right, over.child_right);
    take(child_top, over.child_top);
    take(child_bottom, over.child_bottom);
    take(row_between, over.row_between);
    take(col_between, over.col_between);
    take(z_index, over.z_index);
    // The transition list is replaced whole, not merged entry by entry.
    take(transitions, over.transitions);
}

} // namespace vorn::ui

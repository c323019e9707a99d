#pragma once

#include "vorn_ui/tree/style_properties.hpp"

#include <string>
#include <vector>

namespace vorn::ui
{

// The style a view ends up with after the cascade: every property has a value. The defaults
// below apply where no rule, no inline style and no inherited value sets one. Lengths are still
// in units (the layout resolves them with the scale factor); pixel amounts are logical.
struct ComputedStyle
{
    // Paint.
    Color background_color = Color::transparent();
    Color color = Color::rgba8(0, 0, 0);
    Color border_color = Color::transparent();
    float border_width_px = 0.0f;
    float border_radius_px = 0.0f;
    float opacity = 1.0f;
    // Text.
    std::vector<std::string> font_family;
    float font_size = 14.0f;
    int font_weight = 400;
    // Layout. A space left at auto takes the parent's child space (on the outer sides) or its
    // between-space (between two children); child spaces and between-spaces default to none.
    LayoutType layout_type = LayoutType::Column;
    PositionType position_type = PositionType::ParentDirected;
    Display display = Display::Shown;
    Units left = Units::automatic();
    Units right = Units::automatic();
    Units top = Units::automatic();
    Units bottom = Units::automatic();
    Units width = Units::stretch(1.0f);
    Units height = Units::stretch(1.0f);
    Units min_width = Units::px(0.0f);
    Units min_height = Units::px(0.0f);
    Units child_left = Units::px(0.0f);
    Units child_right = Units::px(0.0f);
    Units child_top = Units::px(0.0f);
    Units child_bottom = Units::px(0.0f);
    Units row_between = Units::px(0.0f);
    Units col_between = Units::px(0.0f);
    int z_index = 0;
    std::vector<Transition> transitions;

    friend bool operator==(const ComputedStyle&, const ComputedStyle&) = default;
};

} // namespace vorn::ui

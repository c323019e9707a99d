#pragma once

#include "vorn_ui/basics/color.hpp"
#include "vorn_ui/basics/units.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::ui
{

// How a view lays out its children.
enum class LayoutType : std::uint8_t
{
    Row,
    Column,
};

// Parent-directed views are placed one after another; a self-directed one is placed in the
// parent's inner box on its own, ignoring its siblings.
enum class PositionType : std::uint8_t
{
    ParentDirected,
    SelfDirected,
};

// Whether a view takes part in layout and drawing at all.
enum class Display : std::uint8_t
{
    Shown,
    None,
};

// The properties a transition can animate.
enum class AnimatedProperty : std::uint8_t
{
    BackgroundColor,
    Color,
    BorderColor,
    Opacity,
};

// `transition: <property> <time>`: changes of the property glide linearly over the duration.
struct Transition
{
    AnimatedProperty property = AnimatedProperty::BackgroundColor;
    std::chrono::milliseconds duration{0};

    friend bool operator==(const Transition&, const Transition&) = default;
};

// A set of style declarations, every property optional: the declarations of one style-sheet rule,
// or the style a program sets on a view in code (inline style, which wins over every rule).
// `overlay` applies another set on top of this one.
struct StyleProperties
{
    // Paint.
    std::optional<Color> background_color;
    std::optional<Color> color; // text and foreground colour; inherited
    std::optional<Color> border_color;
    std::optional<float> border_width_px; // logical pixels
    std::optional<float> border_radius_px;
    std::optional<float> opacity;
    // Text; all inherited.
    std::optional<std::vector<std::string>> font_family;
    std::optional<float> font_size; // logical pixels
    std::optional<int> font_weight; // 100 (thin) to 900 (black); 300 light, 400 regular
    // Layout.
    std::optional<LayoutType> layout_type;
    std::optional<PositionType> position_type;
    std::optional<Display> display;
    std::optional<Units> left;
    std::optional<Units> right;
    std::optional<Units> top;
    std::optional<Units> bottom;
    std::optional<Units> width;
    std::optional<Units> height;
    std::optional<Units> min_width;
    std::optional<Units> min_height;
    std::optional<Units> child_left;
    std::optional<Units> child_right;
    std::optional<Units> child_top;
    std::optional<Units> child_bottom;
    std::optional<Units> row_between;
    std::optional<Units> col_between;
    std::optional<int> z_index;
    std::optional<std::vector<Transition>> transitions;

    // Sets the four spaces at once.
    StyleProperties& space(Units all)
    {
        left = right = top = bottom = all;
        return *this;
    }
    // `child-space`: the four child spaces at once.
    StyleProperties& child_space(Units all)
    {
        child_left = child_right = child_top = child_bottom = all;
        return *this;
    }

    // Every property that `over` sets replaces this one's.
    void overlay(const StyleProperties& over);

    friend bool operator==(const StyleProperties&, const StyleProperties&) = default;
};

} // namespace vorn::ui

#pragma once

// What the layout tests share: computed styles written in a few words, a view with text of a
// fixed size, and trees whose every view carries the box the rules give it.

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/layout/stack_layout.hpp"
#include "vorn_ui/tree/computed_style.hpp"
#include "vorn_ui/tree/measure_context.hpp"
#include "vorn_ui/tree/tree.hpp"
#include "vorn_ui/tree/view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::ui
{

inline std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << "(" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height
               << ")";
}

} // namespace vorn::ui

namespace vorn::ui::layout::testing
{

[[nodiscard]] constexpr Units px(float value)
{
    return Units::px(value);
}
[[nodiscard]] constexpr Units pct(float value)
{
    return Units::percent(value);
}
[[nodiscard]] constexpr Units st(float factor)
{
    return Units::stretch(factor);
}
inline constexpr Units automatic = Units::automatic();

// A computed style built in a chain, starting from the defaults (a column, stretch 1 sizes, auto
// spaces, no child spaces).
class Css
{
public:
    Css& row() { return set(style_.layout_type, LayoutType::Row); }
    Css& column() { return set(style_.layout_type, LayoutType::Column); }
    Css& self_directed() { return set(style_.position_type, PositionType::SelfDirected); }
    Css& hidden() { return set(style_.display, Display::None); }
    Css& border(float logical_px) { return set(style_.border_width_px, logical_px); }
    Css& left(Units units) { return set(style_.left, units); }
    Css& right(Units units) { return set(style_.right, units); }
    Css& top(Units units) { return set(style_.top, units); }
    Css& bottom(Units units) { return set(style_.bottom, units); }
    Css& width(Units units) { return set(style_.width, units); }
    Css& height(Units units) { return set(style_.height, units); }
    Css& min_width(Units units) { return set(style_.min_width, units); }
    Css& min_height(Units units) { return set(style_.min_height, units); }
    Css& child_left(Units units) { return set(style_.child_left, units); }
    Css& child_right(Units units) { return set(style_.child_right, units); }
    Css& child_top(Units units) { return set(style_.child_top, units); }
    Css& child_bottom(Units units) { return set(style_.child_bottom, units); }
    Css& child_space(Units units)
    {
        return child_left(units).child_right(units).child_top(units).child_bottom(units);
    }
    Css& row_between(Units units) { return set(style_.row_between, units); }
    Css& col_between(Units units) { return set(style_.col_between, units); }
    Css& z_index(int z) { return set(style_.z_index, z); }

    [[nodiscard]] const ComputedStyle& style() const { return style_; }

private:
    template <typename T, typename V>
    Css& set(T& field, V value)
    {
        field = value;
        return *this;
    }

    ComputedStyle style_;
};

// A view with text: one line of `logical` size (width, line height) times the scale factor. A
// wrapping one breaks into as many lines of at most `max_width` as the width needs.
class TextStub : public View
{
public:
    TextStub(Size logical, bool wraps) : View("label"), logical_(logical), wraps_(wraps) {}

    [[nodiscard]] std::optional<Size> measure_content(const MeasureContext& context,
                                                      std::optional<float> max_width) const override
    {
        ++measures_;
        const float width = logical_.width * context.scale_factor;
        const float line = logical_.height * context.scale_factor;
        if (!wraps_ || !max_width || width <= *max_width)
        {
            return Size{width, line};
        }
        const float lines = std::ceil(width / std::max(*max_width, 1.0f));
        return Size{*max_width, lines * line};
    }

    [[nodiscard]] int measures() const { return measures_; }

private:
    Size logical_;
    bool wraps_;
    mutable int measures_ = 0;
};

// The stubs measure without fonts: the layout hands the context on and never reads its fonts.
[[nodiscard]] inline MeasureContext measure_context(float scale)
{
    alignas(std::max_align_t) static const unsigned char no_fonts[16]{};
    return {*reinterpret_cast<const text::FontDatabase*>(no_fonts), scale};
}

// A view of a test tree with the boxes it must get.
struct Node
{
    Css css{};
    std::optional<Size> text{}; // logical one-line size; makes the view a TextStub
    bool wraps = false;
    std::vector<Node> children{};
    Rect bounds{};
    std::optional<Rect> content{}; // checked when given
};

inline void build(View& view, const Node& node)
{
    view.set_computed(node.css.style());
    for (const Node& child : node.children)
    {
        std::unique_ptr<View> made;
        if (child.text)
        {
            made = std::make_unique<TextStub>(*child.text, child.wraps);
        }
        else
        {
            made = std::make_unique<View>("view");
        }
        build(view.add_child(std::move(made)), child);
    }
}

inline void expect_boxes(const View& view, const Node& node, const std::string& path)
{
    EXPECT_EQ(view.bounds(), node.bounds) << "view " << path;
    if (node.content)
    {
        EXPECT_EQ(view.content_bounds(), *node.content) << "content of view " << path;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i)
    {
        expect_boxes(*view.children()[i], node.children[i], path + "/" + std::to_string(i));
    }
}

// Lays out the tree of `root` (the tree's root view) and checks every box; views are named by
// their path of child indices from the root ("root/1/0").
inline void expect_layout(const Node& root, Size window, float scale)
{
    Tree tree;
    build(tree.root(), root);
    layout_tree(tree.root(), window, measure_context(scale));
    expect_boxes(tree.root(), root, "root");
}

} // namespace vorn::ui::layout::testing

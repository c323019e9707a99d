#include "vorn_ui/layout/stack_layout.hpp"

#include "vorn_ui/tree/measure_context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::ui::layout
{
namespace
{

enum class Axis : std::uint8_t
{
    Horizontal,
    Vertical,
};

[[nodiscard]] Axis main_axis(const ComputedStyle& style)
{
    switch (style.layout_type)
    {
    case LayoutType::Row:
        return Axis::Horizontal;
    case LayoutType::Column:
        return Axis::Vertical;
    }
    return Axis::Vertical;
}

// A view's own properties along one axis.
struct OwnUnits
{
    Units before;
    Units size;
    Units after;
    Units minimum;
};

[[nodiscard]] OwnUnits own_units(const ComputedStyle& style, Axis axis)
{
    if (axis == Axis::Horizontal)
    {
        return {style.left, style.width, style.right, style.min_width};
    }
    return {style.top, style.height, style.bottom, style.min_height};
}

// What a parent gives its children along one axis where their own spaces are auto.
struct ChildUnits
{
    Units first;
    Units last;
    Units between;
};

[[nodiscard]] ChildUnits child_units(const ComputedStyle& style, Axis axis)
{
    if (axis == Axis::Horizontal)
    {
        return {style.child_left, style.child_right, style.col_between};
    }
    return {style.child_top, style.child_bottom, style.row_between};
}

// The spaces a child takes before and after itself along an axis of its parent.
struct Spaces
{
    Units before;
    Units after;
};

[[nodiscard]] Spaces spaces(const ChildUnits& given, const OwnUnits& own, bool along_main,
                            bool first, bool last)
{
    Spaces result{own.before, own.after};
    if (result.before.is_auto())
    {
        result.before = along_main && !first ? given.between : given.first;
    }
    if (result.after.is_auto())
    {
        result.after = along_main && !last ? Units::px(0.0f) : given.last;
    }
    return result;
}

// One space or size on an axis, as the sharing sees it: fixed pixels or a stretch factor.
struct Item
{
    float pixels = 0.0f; // the fixed amount; after sharing, every item's length
    float factor = 0.0f;
    float minimum = 0.0f; // stretch sizes only
    bool stretch = false;
    bool held = false; // a stretch size held at its minimum
};

// Shares `available` among the items: stretch items get what the fixed ones leave, in proportion
// to their factors, and a stretch size below its minimum is held there while the rest is shared
// again. Holding one never lets another one grow, so holding all offenders at once is the same as
// holding them one by one.
void share(std::span<Item> items, float available)
{
    float free = available;
    float factors = 0.0f;
    bool minimums = false;
    for (const Item& item : items)
    {
        if (item.stretch)
        {
            factors += item.factor;
            minimums = minimums || item.minimum > 0.0f;
        }
        else
        {
            free -= item.pixels;
        }
    }
    // Most axes have no minimum to hold: one round of sharing.
    if (!minimums)
    {
        const float per_factor = factors > 0.0f ? std::max(free, 0.0f) / factors : 0.0f;
        for (Item& item : items)
        {
            item.pixels = item.stretch ? item.factor * per_factor : item.pixels;
        }
        return;
    }
    for (;;)
    {
        factors = 0.0f;
        for (const Item& item : items)
        {
            factors += item.stretch && !item.held ? item.factor : 0.0f;
        }
        const float per_factor = factors > 0.0f ? std::max(free, 0.0f) / factors : 0.0f;
        bool newly_held = false;
        for (Item& item : items)
        {
            if (item.stretch && !item.held && item.minimum > item.factor * per_factor)
            {
                item.held = true;
                item.pixels = item.minimum;
                free -= item.minimum;
                newly_held = true;
            }
        }
        if (!newly_held)
        {
            for (Item& item : items)
            {
                if (item.stretch && !item.held)
                {
                    item.pixels = item.factor * per_factor;
                }
            }
            return;
        }
    }
}

[[nodiscard]] Rect snap(Rect r)
{
    const float x0 = std::round(r.x);
    const float y0 = std::round(r.y);
    const float x1 = std::round(r.x + r.width);
    const float y1 = std::round(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void clear_layout(View& view)
{
    view.set_layout(Rect{}, Rect{});
    for (const auto& child : view.children())
    {
        clear_layout(*child);
    }
}

// One layout of a tree. The shown views are copied into a flat array first, each with its shown
// children as one range (the flow children, then the self-directed ones), so that the pass keeps
// what it learns about a view (its content, auto sizes, unrounded box) without a lookup.
class Pass
{
public:
    Pass(const MeasureContext& context, View& root)
        : context_(context), scale_(context.scale_factor)
    {
        collect(root);
    }

    void run(Size window)
    {
        nodes_[0].box = {0.0f, 0.0f, window.width, window.height};
        place(0, {});
    }

private:
    using Index = std::uint32_t;

    struct Node
    {
        View* view = nullptr;
        const ComputedStyle* style = nullptr;
        Index children = 0; // first of the range in children_
        Index flow = 0;     // flow children at the start of the range
        Index self = 0;     // self-directed children after them
        // Unrounded, from the parent's inner box origin; written by the parent.
        Rect box{};
        // The inner width for which the children's widths are solved.
        std::optional<float> solved_inner_width{};
        bool measured = false;
        std::optional<float> measured_limit{};
        std::optional<Size> content{};
        std::optional<float> auto_width{};
        std::optional<float> height_for_width{};
        float auto_height = 0.0f;
    };

    Index collect(View& view);

    [[nodiscard]] float border(const ComputedStyle& style) const
    {
        return std::round(style.border_width_px * scale_);
    }
    // What an auto size and a text width limit count of child spaces.
    [[nodiscard]] float pixels_only(Units units) const
    {
        return units.kind == Units::Kind::Pixels ? units.value * scale_ : 0.0f;
    }
    [[nodiscard]] Item item(Units units, float base) const;
    [[nodiscard]] Item size_item(Index child, const OwnUnits& own, Axis axis, float base) const;

    [[nodiscard]] std::optional<float> text_limit(const Node& node, float width) const;
    [[nodiscard]] const std::optional<Size>& measure(Index index, std::optional<float> limit);
    [[nodiscard]] float auto_width(Index index);
    [[nodiscard]] float auto_height(Index index, float width);
    // Computes the auto size along `axis` of every child that needs one; vertical ones need the
    // children's widths solved.
    void prepare_auto_sizes(Index parent, Axis axis);
    // The auto size that the flow children give `parent` along `axis`, without its border.
    [[nodiscard]] float extent(Index parent, Axis axis);
    // Places the children of `parent` along `axis` of its inner box, `inner` long.
    void solve(Index parent, Axis axis, float inner);
    // Lays out a view whose box is known, and its subtree; `origin` is its parent's inner box
    // origin in the window.
    void place(Index index, Point origin);

    [[nodiscard]] std::span<const Index> flow_of(const Node& node) const
    {
        return {children_.data() + node.children, node.flow};
    }
    [[nodiscard]] std::span<const Index> all_of(const Node& node) const
    {
        return {children_.data() + node.children, node.flow + node.self};
    }

    const MeasureContext& context_;
    float scale_;
    std::vector<Node> nodes_;
    std::vector<Index> children_;
    std::vector<Item> items_; // of one main axis at a time
};

Pass::Index Pass::collect(View& view)
{
    const auto index = static_cast<Index>(nodes_.size());
    nodes_.push_back({.view = &view, .style = &view.computed()});
    Index flow = 0;
    Index self = 0;
    for (const auto& child : view.children())
    {
        const ComputedStyle& style = child->computed();
        if (style.display == Display::None)
        {
            clear_layout(*child);
        }
        else if (style.position_type == PositionType::ParentDirected)
        {
            ++flow;
        }
        else
        {
            ++self;
        }
    }
    const auto first = static_cast<Index>(children_.size());
    children_.resize(first + flow + self);
    Index next_flow = first;
    Index next_self = first + flow;
    for (const auto& child : view.children())
    {
        const ComputedStyle& style = child->computed();
        if (style.display == Display::None)
        {
            continue;
        }
        // The slot is reserved above; collecting the child appends after it.
        const Index slot =
            style.position_type == PositionType::ParentDirected ? next_flow++ : next_self++;
        const Index collected = collect(*child);
        children_[slot] = collected;
    }
    Node& node = nodes_[index];
    node.children = first;
    node.flow = flow;
    node.self = self;
    return index;
}

inline Item Pass::item(Units units, float base) const
{
    switch (units.kind)
    {
    case Units::Kind::Pixels:
        return {.pixels = units.value * scale_};
    case Units::Kind::Percentage:
        return {.pixels = units.value / 100.0f * base};
    case Units::Kind::Stretch:
        return {.factor = std::max(units.value, 0.0f), .stretch = true};
    case Units::Kind::Auto:
        return {};
    }
    return {};
}

inline Item Pass::size_item(Index child, const OwnUnits& own, Axis axis, float base) const
{
    Item result = item(own.size, base);
    if (own.size.is_auto())
    {
        const Node& node = nodes_[child];
        result.pixels = axis == Axis::Horizontal ? *node.auto_width : node.auto_height;
    }
    else if (own.size.is_stretch())
    {
        // A stretch or auto minimum resolves to 0 pixels.
        result.minimum = std::max(item(own.minimum, base).pixels, 0.0f);
    }
    result.pixels = std::max(result.pixels, 0.0f);
    return result;
}

std::optional<float> Pass::text_limit(const Node& node, float width) const
{
    const ComputedStyle& style = *node.style;
    if (style.width.is_auto())
    {
        return std::nullopt;
    }
    const float inner = width - 2.0f * border(style);
    return std::max(inner - pixels_only(style.child_left) - pixels_only(style.child_right), 0.0f);
}

const std::optional<Size>& Pass::measure(Index index, std::optional<float> limit)
{
    Node& node = nodes_[index];
    if (!node.measured || node.measured_limit != limit)
    {
        node.content = node.view->measure_content(context_, limit);
        node.measured = true;
        node.measured_limit = limit;
    }
    return node.content;
}

float Pass::auto_width(Index index)
{
    Node& node = nodes_[index];
    if (node.auto_width)
    {
        return *node.auto_width;
    }
    const ComputedStyle& style = *node.style;
    float width = 2.0f * border(style);
    if (const auto& content = measure(index, std::nullopt))
    {
        width += content->width + pixels_only(style.child_left) + pixels_only(style.child_right);
    }
    else
    {
        prepare_auto_sizes(index, Axis::Horizontal);
        width += extent(index, Axis::Horizontal);
    }
    node.auto_width = width;
    return width;
}

float Pass::auto_height(Index index, float width)
{
    Node& node = nodes_[index];
    if (node.height_for_width == width)
    {
        return node.auto_height;
    }
    const ComputedStyle& style = *node.style;
    const float b = border(style);
    float height = 2.0f * b;
    if (const auto& content = measure(index, text_limit(node, width)))
    {
        height += content->height + pixels_only(style.child_top) + pixels_only(style.child_bottom);
    }
    else
    {
        solve(index, Axis::Horizontal, std::max(width - 2.0f * b, 0.0f));
        prepare_auto_sizes(index, Axis::Vertical);
        height += extent(index, Axis::Vertical);
    }
    node.height_for_width = width;
    node.auto_height = height;
    return height;
}

void Pass::prepare_auto_sizes(Index parent, Axis axis)
{
    for (const Index child : all_of(nodes_[parent]))
    {
        const Node& node = nodes_[child];
        if (own_units(*node.style, axis).size.is_auto())
        {
            static_cast<void>(axis == Axis::Horizontal ? auto_width(child)
                                                       : auto_height(child, node.box.width));
        }
    }
}

float Pass::extent(Index parent, Axis axis)
{
    const ComputedStyle& style = *nodes_[parent].style;
    const bool along_main = axis == main_axis(style);
    const ChildUnits given = child_units(style, axis);
    const auto flow = flow_of(nodes_[parent]);
    float total = 0.0f;
    for (std::size_t i = 0; i < flow.size(); ++i)
    {
        const OwnUnits own = own_units(*nodes_[flow[i]].style, axis);
        const Spaces around = spaces(given, own, along_main, i == 0, i + 1 == flow.size());
        float size = 0.0f;
        if (own.size.kind == Units::Kind::Pixels || own.size.is_auto())
        {
            size = size_item(flow[i], own, axis, 0.0f).pixels;
        }
        const float length = pixels_only(around.before) + size + pixels_only(around.after);
        total = along_main ? total + length : std::max(total, length);
    }
    return total;
}

void Pass::solve(Index parent, Axis axis, float inner)
{
    if (axis == Axis::Horizontal)
    {
        // An auto height has solved them already for the width the view got.
        std::optional<float>& solved = nodes_[parent].solved_inner_width;
        if (solved == inner)
        {
            return;
        }
        solved = inner;
    }
    prepare_auto_sizes(parent, axis);
    const ComputedStyle& style = *nodes_[parent].style;
    const ChildUnits given = child_units(style, axis);
    const auto flow = flow_of(nodes_[parent]);
    const auto write = [&](Index child, float position, float size)
    {
        Rect& box = nodes_[child].box;
        if (axis == Axis::Horizontal)
        {
            box.x = position;
            box.width = size;
        }
        else
        {
            box.y = position;
            box.height = size;
        }
    };

    if (axis == main_axis(style))
    {
        items_.clear();
        for (std::size_t i = 0; i < flow.size(); ++i)
        {
            const OwnUnits own = own_units(*nodes_[flow[i]].style, axis);
            const Spaces around = spaces(given, own, true, i == 0, i + 1 == flow.size());
            items_.push_back(item(around.before, inner));
            items_.push_back(size_item(flow[i], own, axis, inner));
            items_.push_back(item(around.after, inner));
        }
        share(items_, inner);
        float position = 0.0f;
        for (std::size_t i = 0; i < flow.size(); ++i)
        {
            write(flow[i], position + items_[3 * i].pixels, items_[3 * i + 1].pixels);
            position += items_[3 * i].pixels + items_[3 * i + 1].pixels + items_[3 * i + 2].pixels;
        }
    }
    else
    {
        for (const Index child : flow)
        {
            const OwnUnits own = own_units(*nodes_[child].style, axis);
            const Spaces around = spaces(given, own, false, true, true);
            std::array<Item, 3> alone{item(around.before, inner),
                                      size_item(child, own, axis, inner),
                                      item(around.after, inner)};
            share(alone, inner);
            write(child, alone[0].pixels, alone[1].pixels);
        }
    }

    // Self-directed children: alone on both axes, like a flow child on a cross axis.
    for (const Index child : all_of(nodes_[parent]).subspan(flow.size()))
    {
        const OwnUnits own = own_units(*nodes_[child].style, axis);
        const Spaces around = spaces(given, own, false, true, true);
        std::array<Item, 3> alone{item(around.before, inner), size_item(child, own, axis, inner),
                                  item(around.after, inner)};
        share(alone, inner);
        write(child, alone[0].pixels, alone[1].pixels);
    }
}

void Pass::place(Index index, Point origin)
{
    Node& node = nodes_[index];
    const ComputedStyle& style = *node.style;
    const Rect box{origin.x + node.box.x, origin.y + node.box.y, node.box.width, node.box.height};
    const float b = border(style);
    const Rect inner{box.x + b, box.y + b, std::max(box.width - 2.0f * b, 0.0f),
                     std::max(box.height - 2.0f * b, 0.0f)};

    Rect content_box = inner;
    if (const auto& content = measure(index, text_limit(node, box.width)))
    {
        std::array<Item, 3> across{item(style.child_left, inner.width),
                                   Item{.pixels = content->width},
                                   item(style.child_right, inner.width)};
        share(across, inner.width);
        std::array<Item, 3> down{item(style.child_top, inner.height),
                                 Item{.pixels = content->height},
                                 item(style.child_bottom, inner.height)};
        share(down, inner.height);
        content_box = {inner.x + across[0].pixels, inner.y + down[0].pixels, content->width,
                       content->height};
    }
    node.view->set_layout(snap(box), snap(content_box));

    // Widths first: auto heights depend on them.
    solve(index, Axis::Horizontal, inner.width);
    solve(index, Axis::Vertical, inner.height);
    for (const Index child : all_of(nodes_[index]))
    {
        place(child, {inner.x, inner.y});
    }
}

} // namespace

void layout_tree(View& root, Size window, const MeasureContext& context)
{
    if (root.computed().display == Display::None)
    {
        clear_layout(root);
        return;
    }
    Pass pass(context, root);
    pass.run(window);
}

} // namespace vorn::ui::layout

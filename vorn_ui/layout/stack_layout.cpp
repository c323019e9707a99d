#include "vorn_ui/layout/stack_layout.hpp"

#include "vorn_ui/measure_context.hpp"
#include "vorn_ui/view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>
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

// What a parent gives its children along one axis when their own spaces are auto.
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

// One space or size on an axis, as the sharing sees it: fixed pixels or a stretch factor.
struct Item
{
    float pixels = 0.0f; // the fixed amount; after sharing, every item's length
    float factor = 0.0f;
    float minimum = 0.0f; // stretch sizes only
    bool stretch = false;
    bool in_extent = true; // counts in an auto size (not stretch, not percent)
    bool held = false;     // a stretch size held at its minimum
};

// A child's place along one axis, from the start of the parent's inner box.
struct Span
{
    float start = 0.0f;
    float size = 0.0f;
};

[[nodiscard]] Rect snap(Rect r)
{
    const float x0 = std::round(r.x);
    const float y0 = std::round(r.y);
    const float x1 = std::round(r.x + r.width);
    const float y1 = std::round(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Shares `available` among the items: stretch items get what the fixed ones leave, in proportion
// to their factors, and a stretch size below its minimum is held there while the rest is shared
// again. Holding one never lets another one grow, so holding all offenders at once is the same as
// holding them one by one.
void share(std::span<Item> items, float available)
{
    float fixed = 0.0f;
    for (const Item& item : items)
    {
        fixed += item.stretch ? 0.0f : item.pixels;
    }
    float free = available - fixed;
    for (;;)
    {
        float factors = 0.0f;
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

[[nodiscard]] Span span_of(const Item& before, const Item& size, float start)
{
    return {start + before.pixels, size.pixels};
}

class Pass
{
public:
    explicit Pass(const MeasureContext& context) : context_(context), scale_(context.scale_factor)
    {
    }

    void place(View& view, Rect box);

private:
    struct Memo
    {
        bool measured = false;
        std::optional<float> measured_limit;
        std::optional<Size> content;
        std::optional<float> auto_width;
        std::optional<float> height_for_width;
        float auto_height = 0.0f;
    };

    [[nodiscard]] float border(const ComputedStyle& style) const
    {
        return std::round(style.border_width_px * scale_);
    }
    // px only: what an auto size and a text width limit count of child spaces.
    [[nodiscard]] float pixels_only(Units units) const
    {
        return units.kind == Units::Kind::Pixels ? units.value * scale_ : 0.0f;
    }
    [[nodiscard]] Item space_item(Units units, float base) const;
    [[nodiscard]] Item size_item(const View& child, const OwnUnits& own, Axis axis, float base,
                                 float width);

    [[nodiscard]] std::optional<float> text_limit(const View& view, float width) const;
    [[nodiscard]] std::optional<Size> measure(const View& view, std::optional<float> limit);
    [[nodiscard]] float auto_width(const View& view);
    [[nodiscard]] float auto_height(const View& view, float width);

    // A child's before-space, size and after-space along `axis` of `parent`. `along_main`,
    // `first` and `last` say which of the parent's child spaces an auto space takes; `width` is
    // the child's width, needed for an auto height.
    [[nodiscard]] std::array<Item, 3> child_items(const ComputedStyle& parent, const View& child,
                                                  Axis axis, bool along_main, bool first, bool last,
                                                  float base, float width);
    // Items of the flow children along `axis` (three per child: before, size, after); `widths`
    // holds the children's widths when the axis is vertical.
    void flow_items(const View& parent, std::span<View* const> flow, Axis axis, float base,
                    std::span<const float> widths, std::vector<Item>& items);
    // Places the flow children along `axis` in an inner size.
    void solve_flow(const View& parent, std::span<View* const> flow, Axis axis, float inner,
                    std::span<const float> widths, std::vector<Span>& spans);
    // The auto size that the flow children give `parent` along `axis` (without its border).
    [[nodiscard]] float extent(const View& parent, std::span<View* const> flow, Axis axis,
                               std::span<const float> widths);
    void flow_children(const View& parent, std::vector<View*>& flow) const;

    const MeasureContext& context_;
    float scale_;
    std::unordered_map<const View*, Memo> memo_;
};

Item Pass::space_item(Units units, float base) const
{
    switch (units.kind)
    {
    case Units::Kind::Pixels:
        return {.pixels = units.value * scale_};
    case Units::Kind::Percentage:
        return {.pixels = units.value / 100.0f * base, .in_extent = false};
    case Units::Kind::Stretch:
        return {.factor = std::max(units.value, 0.0f), .stretch = true, .in_extent = false};
    case Units::Kind::Auto:
        return {};
    }
    return {};
}

Item Pass::size_item(const View& child, const OwnUnits& own, Axis axis, float base, float width)
{
    Item item;
    switch (own.size.kind)
    {
    case Units::Kind::Pixels:
    case Units::Kind::Percentage:
        item = space_item(own.size, base);
        break;
    case Units::Kind::Stretch:
        item = space_item(own.size, base);
        // A stretch or auto minimum resolves to 0 pixels.
        item.minimum = std::max(space_item(own.minimum, base).pixels, 0.0f);
        break;
    case Units::Kind::Auto:
        item.pixels = axis == Axis::Horizontal ? auto_width(child) : auto_height(child, width);
        break;
    }
    item.pixels = std::max(item.pixels, 0.0f);
    return item;
}

std::optional<float> Pass::text_limit(const View& view, float width) const
{
    const ComputedStyle& style = view.computed();
    if (style.width.is_auto())
    {
        return std::nullopt;
    }
    const float inner = width - 2.0f * border(style);
    return std::max(inner - pixels_only(style.child_left) - pixels_only(style.child_right), 0.0f);
}

std::optional<Size> Pass::measure(const View& view, std::optional<float> limit)
{
    Memo& memo = memo_[&view];
    if (!memo.measured || memo.measured_limit != limit)
    {
        memo.content = view.measure_content(context_, limit);
        memo.measured = true;
        memo.measured_limit = limit;
    }
    return memo.content;
}

float Pass::auto_width(const View& view)
{
    if (const auto known = memo_[&view].auto_width)
    {
        return *known;
    }
    const ComputedStyle& style = view.computed();
    float width = 2.0f * border(style);
    if (const auto content = measure(view, std::nullopt))
    {
        width += content->width + pixels_only(style.child_left) + pixels_only(style.child_right);
    }
    else
    {
        std::vector<View*> flow;
        flow_children(view, flow);
        width += extent(view, flow, Axis::Horizontal, {});
    }
    memo_[&view].auto_width = width;
    return width;
}

float Pass::auto_height(const View& view, float width)
{
    if (const Memo& memo = memo_[&view]; memo.height_for_width == width)
    {
        return memo.auto_height;
    }
    const ComputedStyle& style = view.computed();
    const float b = border(style);
    float height = 2.0f * b;
    if (const auto content = measure(view, text_limit(view, width)))
    {
        height += content->height + pixels_only(style.child_top) + pixels_only(style.child_bottom);
    }
    else
    {
        std::vector<View*> flow;
        flow_children(view, flow);
        std::vector<Span> spans;
        solve_flow(view, flow, Axis::Horizontal, std::max(width - 2.0f * b, 0.0f), {}, spans);
        std::vector<float> widths(spans.size());
        std::transform(spans.begin(), spans.end(), widths.begin(),
                       [](const Span& span) { return span.size; });
        height += extent(view, flow, Axis::Vertical, widths);
    }
    Memo& memo = memo_[&view];
    memo.height_for_width = width;
    memo.auto_height = height;
    return height;
}

void Pass::flow_children(const View& parent, std::vector<View*>& flow) const
{
    flow.clear();
    for (const auto& child : parent.children())
    {
        const ComputedStyle& style = child->computed();
        if (style.display == Display::Shown && style.position_type == PositionType::ParentDirected)
        {
            flow.push_back(child.get());
        }
    }
}

std::array<Item, 3> Pass::child_items(const ComputedStyle& parent, const View& child, Axis axis,
                                      bool along_main, bool first, bool last, float base,
                                      float width)
{
    const ChildUnits given = child_units(parent, axis);
    const OwnUnits own = own_units(child.computed(), axis);
    Units before = own.before;
    if (before.is_auto())
    {
        before = along_main && !first ? given.between : given.first;
    }
    Units after = own.after;
    if (after.is_auto())
    {
        after = along_main && !last ? Units::px(0.0f) : given.last;
    }
    return {space_item(before, base), size_item(child, own, axis, base, width),
            space_item(after, base)};
}

void Pass::flow_items(const View& parent, std::span<View* const> flow, Axis axis, float base,
                      std::span<const float> widths, std::vector<Item>& items)
{
    const ComputedStyle& style = parent.computed();
    const bool along_main = axis == main_axis(style);
    items.clear();
    items.reserve(flow.size() * 3);
    for (std::size_t i = 0; i < flow.size(); ++i)
    {
        const float width = widths.empty() ? 0.0f : widths[i];
        const auto three = child_items(style, *flow[i], axis, along_main, i == 0,
                                       i + 1 == flow.size(), base, width);
        items.insert(items.end(), three.begin(), three.end());
    }
}

void Pass::solve_flow(const View& parent, std::span<View* const> flow, Axis axis, float inner,
                      std::span<const float> widths, std::vector<Span>& spans)
{
    std::vector<Item> items;
    flow_items(parent, flow, axis, inner, widths, items);
    spans.clear();
    spans.reserve(flow.size());
    if (axis == main_axis(parent.computed()))
    {
        share(items, inner);
        float start = 0.0f;
        for (std::size_t i = 0; i < flow.size(); ++i)
        {
            spans.push_back(span_of(items[3 * i], items[3 * i + 1], start));
            start += items[3 * i].pixels + items[3 * i + 1].pixels + items[3 * i + 2].pixels;
        }
        return;
    }
    for (std::size_t i = 0; i < flow.size(); ++i)
    {
        const std::span<Item> own(items.data() + 3 * i, 3);
        share(own, inner);
        spans.push_back(span_of(own[0], own[1], 0.0f));
    }
}

float Pass::extent(const View& parent, std::span<View* const> flow, Axis axis,
                   std::span<const float> widths)
{
    std::vector<Item> items;
    flow_items(parent, flow, axis, 0.0f, widths, items);
    const bool along_main = axis == main_axis(parent.computed());
    float total = 0.0f;
    for (std::size_t i = 0; i < flow.size(); ++i)
    {
        float own = 0.0f;
        for (std::size_t k = 3 * i; k < 3 * i + 3; ++k)
        {
            own += items[k].in_extent ? items[k].pixels : 0.0f;
        }
        total = along_main ? total + own : std::max(total, own);
    }
    return total;
}

void clear_layout(View& view)
{
    view.set_layout(Rect{}, Rect{});
    for (const auto& child : view.children())
    {
        clear_layout(*child);
    }
}

void Pass::place(View& view, Rect box)
{
    const ComputedStyle& style = view.computed();
    const float b = border(style);
    const Rect inner{box.x + b, box.y + b, std::max(box.width - 2.0f * b, 0.0f),
                     std::max(box.height - 2.0f * b, 0.0f)};

    Rect content_box = inner;
    if (const auto content = measure(view, text_limit(view, box.width)))
    {
        std::array<Item, 3> across{space_item(style.child_left, inner.width),
                                   Item{.pixels = content->width},
                                   space_item(style.child_right, inner.width)};
        share(across, inner.width);
        std::array<Item, 3> down{space_item(style.child_top, inner.height),
                                 Item{.pixels = content->height},
                                 space_item(style.child_bottom, inner.height)};
        share(down, inner.height);
        content_box = {inner.x + across[0].pixels, inner.y + down[0].pixels, content->width,
                       content->height};
    }
    view.set_layout(snap(box), snap(content_box));

    std::vector<View*> flow;
    flow_children(view, flow);
    std::vector<Span> across;
    solve_flow(view, flow, Axis::Horizontal, inner.width, {}, across);
    std::vector<float> widths(across.size());
    std::transform(across.begin(), across.end(), widths.begin(),
                   [](const Span& span) { return span.size; });
    std::vector<Span> down;
    solve_flow(view, flow, Axis::Vertical, inner.height, widths, down);
    for (std::size_t i = 0; i < flow.size(); ++i)
    {
        place(*flow[i],
              {inner.x + across[i].start, inner.y + down[i].start, across[i].size, down[i].size});
    }

    for (const auto& owned : view.children())
    {
        View& child = *owned;
        const ComputedStyle& own = child.computed();
        if (own.display == Display::None)
        {
            clear_layout(child);
            continue;
        }
        if (own.position_type != PositionType::SelfDirected)
        {
            continue;
        }
        // Alone on both axes, like a flow child on a cross axis.
        auto across_items =
            child_items(style, child, Axis::Horizontal, false, true, true, inner.width, 0.0f);
        share(across_items, inner.width);
        auto down_items = child_items(style, child, Axis::Vertical, false, true, true, inner.height,
                                      across_items[1].pixels);
        share(down_items, inner.height);
        place(child, {inner.x + across_items[0].pixels, inner.y + down_items[0].pixels,
                      across_items[1].pixels, down_items[1].pixels});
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
    Pass pass(context);
    pass.place(root, {0.0f, 0.0f, window.width, window.height});
}

} // namespace vorn::ui::layout

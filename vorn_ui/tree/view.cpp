/*
 * Implements the view node. Changes to classes, states or inline style set the view's own
 * style-changed flag and ask its tree for a restyle; new computed styles and layout boxes ask for
 * a relayout or add the old and new boxes to the tree's damage. A view reaches its tree through
 * attach, which registers it and then its whole subtree; destruction removes the children before
 * the view unregisters. Without a tree, the marks only set the local flag and damage goes nowhere.
 */
#include "vorn_ui/tree/view.hpp"

#include "vorn_ui/tree/tree.hpp"

#include <algorithm>
#include <utility>

namespace vorn::ui
{

View::View(std::string element) : element_(std::move(element)) {}

View::~View()
{
    // Children first, so that each unregisters while its parent still exists.
    remove_children();
    if (tree_ != nullptr)
    {
        tree_->unregister_view(*this);
    }
}

bool View::has_class(std::string_view name) const
{
    return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

View& View::add_class(std::string name)
{
    // The check keeps the class list free of duplicates; adding a class already present changes
    // nothing and asks for no restyle.
    if (!has_class(name))
    {
        classes_.push_back(std::move(name));
        mark_restyle();
    }
    return *this;
}

void View::toggle_class(std::string_view name, bool present)
{
    const auto found = std::find(classes_.begin(), classes_.end(), name);
    // Only a real change touches the list or asks for a restyle, so asking for the presence the
    // class already has costs nothing.
    if (present && found == classes_.end())
    {
        classes_.emplace_back(name);
        mark_restyle();
    }
    else if (!present && found != classes_.end())
    {
        classes_.erase(found);
        mark_restyle();
    }
}

bool View::has_state(PseudoState state) const
{
    return (states_ & static_cast<std::uint8_t>(state)) != 0;
}

void View::set_state(PseudoState state, bool on)
{
    const auto bit = static_cast<std::uint8_t>(state);
    // Example: states_ 0b0011 with Hover turned off gives 0b0010; with Hover turned on it stays
    // 0b0011, so no restyle is asked.
    const std::uint8_t next = on ? (states_ | bit) : (states_ & ~bit);
    if (next != states_)
    {
        states_ = next;
        mark_restyle();
    }
}

View& View::set_hoverable(bool hoverable)
{
    hoverable_ = hoverable;
    return *this;
}

View& View::edit_style(const std::function<void(StyleProperties&)>& edit)
{
    // The callback edits a copy, which is compared with the current style, so an edit that sets
    // the values already there marks nothing.
    StyleProperties next = inline_style_;
    edit(next);
    if (next != inline_style_)
    {
        inline_style_ = std::move(next);
        mark_restyle();
    }
    return *this;
}

void View::set_computed(ComputedStyle style)
{
    if (style == computed_)
    {
        return;
    }
    computed_ = std::move(style);
    // Any change may move or repaint the view; the layout only costs much when it is needed.
    mark_relayout();
    request_redraw();
}

bool View::take_style_changed()
{
    return std::exchange(style_changed_, false);
}

void View::set_layout(Rect bounds, Rect content_bounds)
{
    if (bounds == bounds_ && content_bounds == content_bounds_)
    {
        return;
    }
    // The old box is damaged before the move and the new one after it, so both the area the view
    // leaves and the area it enters are drawn again.
    request_redraw();
    bounds_ = bounds;
    content_bounds_ = content_bounds;
    request_redraw();
}

View& View::add_child(std::unique_ptr<View> child)
{
    View& added = *child;
    children_.push_back(std::move(child));
    // With this view's tree, the child and its subtree are registered now; if this view has no
    // tree yet, only the parent is set, and registration waits until this view is itself attached.
    added.attach(tree_, this);
    mark_restyle();
    mark_relayout();
    return added;
}

void View::remove_children()
{
    if (children_.empty())
    {
        return;
    }
    // Each child's box is damaged while the children and the tree are still reachable, since a
    // destroyed view can no longer add its area.
    for (const auto& child : children_)
    {
        child->request_redraw();
    }
    // Destroyed last to first, so that later siblings go before the ones they were built after.
    while (!children_.empty())
    {
        children_.pop_back();
    }
    mark_restyle();
    mark_relayout();
}

void View::request_redraw()
{
    if (tree_ != nullptr)
    {
        tree_->add_damage(bounds_);
    }
}

std::optional<Size> View::measure_content(const MeasureContext&, std::optional<float>) const
{
    return std::nullopt;
}

void View::event(Context&, Event&) {}

void View::draw(DrawContext&) const {}

void View::attach(Tree* tree, View* parent)
{
    parent_ = parent;
    // The tree_ check makes a later attach only update the parent, so a view is registered once
    // and keeps its one id.
    if (tree != nullptr && tree_ == nullptr)
    {
        tree_ = tree;
        tree->register_view(*this);
        for (const auto& child : children_)
        {
            child->attach(tree, this);
        }
    }
}

void View::mark_restyle()
{
    style_changed_ = true;
    if (tree_ != nullptr)
    {
        tree_->mark_restyle();
    }
}

void View::mark_relayout()
{
    if (tree_ != nullptr)
    {
        tree_->mark_relayout();
    }
}

} // namespace vorn::ui

/*
 * Lists a tree's views in drawing order: a recursive pre-order walk appends each shown view, then
 * visits its children sorted by z-index.
 */
#include "vorn_ui/render/paint_order.hpp"

#include <algorithm>

namespace vorn::ui::render
{
namespace
{

bool lower_z(const View* a, const View* b)
{
    return a->computed().z_index < b->computed().z_index;
}

void visit(View& view, std::vector<View*>& order)
{
    if (view.computed().display == Display::None)
    {
        return;
    }
    order.push_back(&view);
    std::vector<View*> children;
    children.reserve(view.children().size());
    for (const auto& child : view.children())
    {
        children.push_back(child.get());
    }
    // Sorting a copy leaves the view's own child list in insertion order, which stable_sort keeps
    // among equal z-indices.
    std::stable_sort(children.begin(), children.end(), &lower_z);
    for (View* const child : children)
    {
        visit(*child, order);
    }
}

} // namespace

std::vector<View*> paint_order(View& root)
{
    std::vector<View*> order;
    visit(root, order);
    return order;
}

} // namespace vorn::ui::render

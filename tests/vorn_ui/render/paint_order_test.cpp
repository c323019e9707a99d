/*
 * Checks paint_order on small trees. Each view gets a z-index and a display setting through its
 * computed style, and the returned list is compared by element names. The tests expect siblings to
 * be sorted stably by z-index, with each parent before its own subtree, and hidden views to be
 * dropped with everything beneath them.
 */
#include "vorn_ui/render/paint_order.hpp"

#include "vorn_ui/tree/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::ui::ComputedStyle;
using vorn::ui::Display;
using vorn::ui::Tree;
using vorn::ui::View;
using vorn::ui::render::paint_order;

// Only z_index and display are set; every other style field keeps its default.
View& add(View& parent, const char* name, int z_index, Display display = Display::Shown)
{
    View& view = parent.add_child(std::make_unique<View>(name));
    ComputedStyle style;
    style.z_index = z_index;
    style.display = display;
    view.set_computed(style);
    return view;
}

std::vector<std::string> names(const std::vector<View*>& order)
{
    std::vector<std::string> all;
    for (const View* view : order)
    {
        all.push_back(view->element());
    }
    return all;
}

TEST(PaintOrder, ChildrenFollowTheirParentByZIndexStably)
{
    Tree tree;
    View& a = add(tree.root(), "a", 0);
    add(a, "a1", 0);
    add(tree.root(), "b", 2);
    View& c = add(tree.root(), "c", 1);
    add(c, "c1", 5);
    add(c, "c2", -1);
    add(tree.root(), "d", 1);
    add(tree.root(), "e", -3);
    add(tree.root(), "f", 0);
    // Root children by z-index: e(-3), then a and f (0, in insertion order), then c and d (1),
    // then b(2). a1 and c2, c1 come right after their parents, and c2(-1) goes before c1(5).
    EXPECT_EQ(names(paint_order(tree.root())),
              (std::vector<std::string>{"window", "e", "a", "a1", "f", "c", "c2", "c1", "d", "b"}));
}

TEST(PaintOrder, HiddenViewsAreLeftOutWithTheirSubtrees)
{
    Tree tree;
    add(tree.root(), "a", 0);
    View& hidden = add(tree.root(), "hidden", 0, Display::None);
    add(hidden, "inside", 9);
    add(tree.root(), "b", 0);
    EXPECT_EQ(names(paint_order(tree.root())), (std::vector<std::string>{"window", "a", "b"}));

    ComputedStyle none;
    none.display = Display::None;
    // A hidden root leaves nothing to paint, not even itself.
    tree.root().set_computed(none);
    EXPECT_TRUE(paint_order(tree.root()).empty());
}

} // namespace

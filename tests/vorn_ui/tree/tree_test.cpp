/*
 * Checks the view tree's bookkeeping: ids and lookup by id, how a subtree joins the tree, and the
 * pending-work flags. take_restyle, take_relayout and take_damage each report pending work and
 * clear it. damage() only reads the damage. Damage from a moved view covers both its old and its
 * new rectangle.
 */
#include "vorn_ui/tree/tree.hpp"

#include <gtest/gtest.h>

namespace
{

using vorn::ui::PseudoState;
using vorn::ui::Rect;
using vorn::ui::Tree;
using vorn::ui::View;

// Ids stay unique. Removing a child also unregisters its descendants, and a later view does not
// reuse a removed id.
TEST(Tree, ViewsAreFoundByIdUntilDestroyed)
{
    Tree tree;
    View& child = tree.root().add_child(std::make_unique<View>("child"));
    View& grandchild = child.add_child(std::make_unique<View>("grandchild"));
    const auto child_id = child.id();
    const auto grandchild_id = grandchild.id();
    EXPECT_NE(child_id, grandchild_id);
    EXPECT_EQ(tree.find(child_id), &child);
    EXPECT_EQ(grandchild.parent(), &child);

    tree.root().remove_children();
    EXPECT_EQ(tree.find(child_id), nullptr);
    EXPECT_EQ(tree.find(grandchild_id), nullptr);
    EXPECT_NE(tree.root().add_child(std::make_unique<View>("again")).id(), child_id);
}

// A subtree built outside any tree has no tree pointer. Adding its root registers the whole
// branch, including the nested leaf.
TEST(Tree, ASubtreeBuiltApartIsRegisteredWhenAdded)
{
    Tree tree;
    auto branch = std::make_unique<View>("branch");
    View& leaf = branch->add_child(std::make_unique<View>("leaf"));
    EXPECT_EQ(leaf.tree(), nullptr);
    tree.root().add_child(std::move(branch));
    EXPECT_EQ(leaf.tree(), &tree);
    EXPECT_EQ(tree.find(leaf.id()), &leaf);
}

TEST(Tree, ChangesMarkTheWorkTheNextFrameMustDo)
{
    Tree tree;
    View& view = tree.root().add_child(std::make_unique<View>("view"));
    // Adding the view has already marked work, so the flags are drained first to let each check
    // below start from nothing.
    static_cast<void>(tree.take_restyle());
    static_cast<void>(tree.take_relayout());

    view.set_state(PseudoState::Hover, true);
    EXPECT_TRUE(tree.take_restyle());
    view.set_state(PseudoState::Hover, true);
    EXPECT_FALSE(tree.take_restyle()) << "setting a state it already has changes nothing";

    view.add_class("row");
    EXPECT_TRUE(tree.take_restyle());

    view.set_layout(Rect{10, 10, 20, 20}, Rect{});
    EXPECT_EQ(tree.damage(), (Rect{10, 10, 20, 20}));
    view.set_layout(Rect{40, 10, 20, 20}, Rect{});
    // The union of {10,10,20,20} and {40,10,20,20} spans x 10 to 60, so the damage is
    // {10,10,50,20}. Taking it leaves the damage empty.
    EXPECT_EQ(tree.take_damage(), (Rect{10, 10, 50, 20})) << "old and new place are drawn again";
    EXPECT_TRUE(tree.damage().empty());
}

} // namespace

/*
 * Checks selector matching and specificity against trees built by hand and at random. Each case
 * turns selector text into a Selector by parsing a one-rule sheet, builds a Tree whose views are
 * looked up by test names, and compares the set of names a selector matches with the expected set.
 * A plain recursive search over every choice of ancestors is the reference the real matcher must
 * agree with on random trees. The specificity rows check the two counts and how they compare.
 */
#include "vorn_ui/style/selector.hpp"

#include "vorn_ui/style/sheet_parser.hpp"
#include "vorn_ui/tree/tree.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

using vorn::ui::PseudoState;
using vorn::ui::Tree;
using vorn::ui::View;
using vorn::ui::style::Combinator;
using vorn::ui::style::parse_sheet;
using vorn::ui::style::Selector;
using vorn::ui::style::Specificity;
using vorn::ui::style::StyleSheet;

// Parses the text as the only selector of an empty rule. On a parse error, or on anything other
// than one rule with one selector, it records a non-fatal failure and returns a default Selector,
// so the remaining rows of a table still run.
Selector selector_of(const std::string& text)
{
    const auto result = parse_sheet(text + " {}");
    const auto* sheet = std::get_if<StyleSheet>(&result);
    // A selector list such as "a, b" gives two selectors and lands here, since each row must name
    // exactly one selector.
    if (sheet == nullptr || sheet->rules.size() != 1 || sheet->rules[0].selectors.size() != 1)
    {
        ADD_FAILURE() << "not one selector: " << text;
        return {};
    }
    return sheet->rules[0].selectors[0];
}

// A tree whose views carry test names, built from (name, parent name, element, classes, states).
class NamedTree
{
public:
    // One view to build. `parent` must name a node listed earlier, or be empty for a child of the
    // root, because the constructor looks it up when it reaches this node.
    struct Node
    {
        std::string name;
        std::string parent; // empty: the root
        std::string element;
        std::vector<std::string> classes;
        std::vector<PseudoState> states;
    };

    // Adds the views in list order under their named parents; `views_.at` throws std::out_of_range
    // for a parent not built yet. The root is registered as "root" first so it takes part in every
    // match set. A repeated name overwrites the map entry, leaving the earlier view in the tree
    // but out of `matched`.
    explicit NamedTree(const std::vector<Node>& nodes)
    {
        views_["root"] = &tree_.root();
        for (const Node& node : nodes)
        {
            // The new View is handed to its parent by unique_ptr, and the map keeps the address of
            // the reference add_child returns.
            View& view = views_.at(node.parent.empty() ? "root" : node.parent)
                             ->add_child(std::make_unique<View>(node.element));
            for (const auto& name : node.classes)
            {
                view.add_class(name);
            }
            for (const auto state : node.states)
            {
                view.set_state(state, true);
            }
            views_[node.name] = &view;
        }
    }

    // The names of the views `selector` matches.
    [[nodiscard]] std::set<std::string> matched(const Selector& selector) const
    {
        std::set<std::string> names;
        // Walks the map in name order and tries every view, the root included.
        for (const auto& [name, view] : views_)
        {
            if (selector.matches(*view))
            {
                names.insert(name);
            }
        }
        return names;
    }

private:
    // Declared before views_, so the views exist before any pointer to them is stored and are
    // destroyed after the map.
    Tree tree_;
    // Test name to view, with "root" mapped to the tree's root.
    std::map<std::string, View*> views_;
};

TEST(Selector, MatchesByElementClassStateAndAncestors)
{
    const auto hover = PseudoState::Hover;
    // The main chain is root > scrollview > scroll_content > generic-ui > row, where the row holds
    // a label and a param-slider > textbox > caret, and scrollview also holds scrollbar > thumb.
    // Loose copies of scrollbar, thumb and generic-ui hang straight from the root, so each
    // ancestor rule meets a near miss.
    const NamedTree tree({
        {"scrollview", "", "scrollview", {}, {}},
        {"content", "scrollview", "scroll_content", {}, {}},
        {"list", "content", "generic-ui", {}, {}},
        {"row", "list", "view", {"row"}, {}},
        {"label", "row", "label", {"label"}, {}},
        {"slider", "row", "param-slider", {"widget"}, {PseudoState::Active}},
        {"entry", "slider", "textbox", {"value-entry", "align_center"}, {}},
        {"caret", "entry", "view", {"caret"}, {}},
        {"bar", "scrollview", "scrollbar", {"vertical"}, {}},
        {"thumb", "bar", "view", {"thumb"}, {hover}},
        {"loose bar", "", "scrollbar", {"horizontal"}, {}},
        {"loose thumb", "loose bar", "view", {"thumb"}, {hover}},
        {"loose list", "", "generic-ui", {}, {}},
        {"checked", "", "param-button", {"bypass"}, {PseudoState::Checked, hover}},
    });
    // The rows expect the root view to answer both to `window` and to `:root`. ":root :root"
    // matches nothing because the root has no ancestor. "scrollview > generic-ui" fails because
    // the list's parent is scroll_content. Order matters: "scroll_content .caret .row" is empty,
    // since no row lies below a caret.
    const struct
    {
        const char* selector;
        std::set<std::string> expected;
    } rows[] = {
        {"param-slider", {"slider"}},
        {"window", {"root"}},
        {":root", {"root"}},
        {".row", {"row"}},
        {".thumb", {"thumb", "loose thumb"}},
        {":hover", {"thumb", "loose thumb", "checked"}},
        {":active", {"slider"}},
        {":checked", {"checked"}},
        {"param-slider:active", {"slider"}},
        {"param-slider:hover", {}},
        {"param-button.bypass:checked:hover", {"checked"}},
        {".value-entry.align_center", {"entry"}},
        {".value-entry.missing", {}},
        {"scrollview scrollbar .thumb:hover", {"thumb"}},
        {"scrollbar .thumb", {"thumb", "loose thumb"}},
        {"scrollview > scroll_content > generic-ui", {"list"}},
        {"scrollview > generic-ui", {}},
        {"scrollview generic-ui", {"list"}},
        {"generic-ui", {"list", "loose list"}},
        {"generic-ui .row", {"row"}},
        {"generic-ui > .label", {}},
        {"generic-ui .label", {"label"}},
        {"param-slider .value-entry .caret", {"caret"}},
        {":root > scrollview", {"scrollview"}},
        {":root > scrollbar", {"loose bar"}},
        {"window view", {"row", "caret", "thumb", "loose thumb"}},
        {":root :root", {}},
        {"scrollview scrollview", {}},
        {".row > :active > .value-entry > .caret", {"caret"}},
        {"scroll_content .row .caret", {"caret"}},
        {"scroll_content .caret .row", {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.selector);
        EXPECT_EQ(tree.matched(selector_of(row.selector)), row.expected);
    }
}

TEST(Selector, DescendantCombinatorTriesFartherAncestors)
{
    // The nearest `y` above z is not x's child, the farther one is.
    const NamedTree tree({
        {"x", "", "x", {}, {}},
        {"y1", "x", "y", {}, {}},
        {"y2", "y1", "y", {}, {}},
        {"z", "y2", "z", {}, {}},
    });
    // Traces: for "x > y z", z's nearest y ancestor is y2, whose parent y1 is not x, so the
    // matcher must go on to y1, whose parent is x. "x > y > z" fails because z's parent y2 has
    // parent y1. "y > y > y z" and "x y y y z" need three y's on one chain, and there are only
    // two.
    const struct
    {
        const char* selector;
        std::set<std::string> expected;
    } rows[] = {
        {"x > y z", {"z"}},   {"x > y > z", {}},   {"x y > z", {"z"}}, {"x > y > y > z", {"z"}},
        {"x > y y z", {"z"}}, {"y > y > y z", {}}, {"x y y y z", {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.selector);
        EXPECT_EQ(tree.matched(selector_of(row.selector)), row.expected);
    }
}

// The matcher against a plain recursive search over every choice of ancestors, on random trees
// and selectors.
bool matches_by_search(const Selector& selector, std::size_t index, const View& view)
{
    // Checks compounds from `index` down to 0. The view must match compounds[index], and
    // combinators[index - 1] says how compounds[index - 1] must relate to it.
    if (!selector.compounds[index].matches(view))
    {
        return false;
    }
    if (index == 0)
    {
        return true;
    }
    // A child combinator allows only the direct parent; at the root parent() is null and the match
    // fails.
    if (selector.combinators[index - 1] == Combinator::Child)
    {
        return view.parent() != nullptr && matches_by_search(selector, index - 1, *view.parent());
    }
    // A descendant combinator tries every ancestor, nearest first, and backtracks when a deeper
    // choice fails. This is slow on deep chains but leaves no choice untried.
    for (const View* ancestor = view.parent(); ancestor != nullptr; ancestor = ancestor->parent())
    {
        if (matches_by_search(selector, index - 1, *ancestor))
        {
            return true;
        }
    }
    return false;
}

TEST(Selector, AgreesWithAFullSearchOnRandomTrees)
{
    // The fixed seed gives the same trees and selectors on every run, so a failing text can be
    // replayed.
    std::mt19937 random(7);
    // pick(count) draws uniformly from 0 to count - 1.
    const auto pick = [&](int count)
    { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const std::vector<std::string> elements{"a", "b", "c"};
    std::size_t matches = 0;
    for (int round = 0; round < 30; ++round)
    {
        Tree tree;
        std::vector<View*> views{&tree.root()};
        // Each of the 30 views hangs under a uniformly chosen earlier view, so shapes range from
        // chains to bushes. Class k is set with chance 1/2 and hover with chance 1/3.
        for (int i = 0; i < 30; ++i)
        {
            View* parent = views[static_cast<std::size_t>(pick(static_cast<int>(views.size())))];
            View& view = parent->add_child(
                std::make_unique<View>(elements[static_cast<std::size_t>(pick(3))]));
            view.toggle_class("k", pick(2) == 0);
            view.set_state(PseudoState::Hover, pick(3) == 0);
            views.push_back(&view);
        }
        for (int i = 0; i < 40; ++i)
        {
            std::string text;
            // One to five compounds, joined by " > " or " " with even odds; each compound gets
            // `.k` with chance 1/4 and `:hover` with chance 1/6.
            const int compounds = 1 + pick(5);
            for (int c = 0; c < compounds; ++c)
            {
                text += c == 0 ? "" : (pick(2) == 0 ? " > " : " ");
                text += elements[static_cast<std::size_t>(pick(3))];
                text += pick(4) == 0 ? ".k" : "";
                text += pick(6) == 0 ? ":hover" : "";
            }
            const Selector selector = selector_of(text);
            for (const View* view : views)
            {
                // The reference starts at the last compound, the one the view itself must match.
                const bool expected =
                    matches_by_search(selector, selector.compounds.size() - 1, *view);
                // ASSERT stops at the first disagreement and prints the selector text.
                ASSERT_EQ(selector.matches(*view), expected) << text;
                matches += expected ? 1 : 0;
            }
        }
    }
    // The test makes 30 × 40 selectors × 31 views (root included), which is 37200 comparisons.
    // More than 500 of them must be true matches, or agreement would mostly mean both sides saying
    // no.
    EXPECT_GT(matches, 500u) << "the random cases match often enough to mean something";
}

TEST(Selector, SpecificityCountsClassesAndPseudoClassesBeforeElements)
{
    // Specificity is {classes and pseudo-classes, elements}. `:root` counts as a pseudo-class and
    // combinators add nothing, so "a b > c" gives {0, 3} and "scrollview scrollbar .thumb:hover"
    // gives {2, 2}.
    const struct
    {
        const char* selector;
        Specificity expected;
    } rows[] = {
        {"a", {0, 1}},
        {".a", {1, 0}},
        {":hover", {1, 0}},
        {":root", {1, 0}},
        {"a.b:hover", {2, 1}},
        {"a.b.c:hover:active:checked", {5, 1}},
        {"a b > c", {0, 3}},
        {"param-slider:active", {1, 1}},
        {"scrollview scrollbar .thumb:hover", {2, 2}},
        {"scrollview > scroll_content > generic-ui", {0, 3}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.selector);
        EXPECT_EQ(selector_of(row.selector).specificity(), row.expected);
    }
    // The first count is compared first, and the element count only breaks ties.
    EXPECT_GT((Specificity{1, 0}), (Specificity{0, 9})) << "one class outweighs any elements";
    EXPECT_GT((Specificity{1, 1}), (Specificity{1, 0}));
}

} // namespace

#pragma once

#include "vorn_ui/tree/view.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::ui::style
{

// The selectors of style sheets: which views a rule applies to, and how much it weighs against
// other rules (`Selector` at the end of this file).

// How a compound selector relates to the one on its right.
enum class Combinator : std::uint8_t
{
    Descendant, // `a b`: any ancestor
    Child,      // `a > b`: the parent
};

// Every condition on one view: an element name (empty: any), classes, the states `:hover`,
// `:active` and `:checked` (PseudoState bits), and `:root`.
struct CompoundSelector
{
    std::string element;
    std::vector<std::string> classes;
    std::uint8_t states = 0;
    bool root = false;

    [[nodiscard]] bool matches(const View& view) const;

    friend bool operator==(const CompoundSelector&, const CompoundSelector&) = default;
};

// Decides between rules that set the same property: classes and pseudo-classes count first, then
// element names; at equal specificity the later rule wins.
struct Specificity
{
    int classes = 0; // classes and pseudo-classes (`:root` included)
    int elements = 0;

    friend auto operator<=>(const Specificity&, const Specificity&) = default;
};

// Compound selectors joined by combinators, as in `scrollview > scroll_content
// generic-ui.row:hover`. The last compound is the subject: the view the selector picks; the others
// must match its ancestors in the way the combinators say.
struct Selector
{
    // As written, left to right; never empty.
    std::vector<CompoundSelector> compounds;
    // combinators[i] joins compounds[i] to compounds[i + 1].
    std::vector<Combinator> combinators;

    [[nodiscard]] const CompoundSelector& subject() const { return compounds.back(); }
    [[nodiscard]] Specificity specificity() const;
    // Matched from the subject leftwards, without recursion and without allocating.
    [[nodiscard]] bool matches(const View& view) const;

    friend bool operator==(const Selector&, const Selector&) = default;
};

} // namespace vorn::ui::style

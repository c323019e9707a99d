#pragma once

#include "vorn_ui/style/selector.hpp"
#include "vorn_ui/tree/style_properties.hpp"

#include <cstddef>
#include <vector>

namespace vorn::ui::style
{

// One rule of a sheet: `a, b.c:hover { ... }`: the declarations apply to every view that one of
// the selectors matches.
struct StyleRule
{
    std::vector<Selector> selectors;
    StyleProperties properties;
    // The rule's place in its sheet, from 0; a later rule wins at equal specificity.
    std::size_t order = 0;

    friend bool operator==(const StyleRule&, const StyleRule&) = default;
};

// A parsed style sheet (sheet_parser.hpp makes one from text); its rules in source order.
struct StyleSheet
{
    std::vector<StyleRule> rules;

    friend bool operator==(const StyleSheet&, const StyleSheet&) = default;
};

} // namespace vorn::ui::style

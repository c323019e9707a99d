#pragma once

#include "vorn_ui/style/style_sheet.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace vorn::ui::style
{

// Why a sheet was refused: its first fault, with the line it is on ("line 3: unknown property
// 'colour'"). Lines count from 1.
struct SheetError
{
    std::string message;

    friend bool operator==(const SheetError&, const SheetError&) = default;
};

using ParseResult = std::variant<StyleSheet, SheetError>;

// Parses a style sheet written in the toolkit's CSS subset:
// - rules `selector, selector { property: value; ... }` and comments `/* */`;
// - selectors of element names, `.class`, `:hover`, `:active`, `:checked` and `:root`, joined by
//   the descendant (space) and child (`>`) combinators;
// - the properties of StyleProperties under their CSS names (`background-color`, `child-space`,
//   `transition: opacity 100ms, color 0.2s`, ...), lengths in `px`, `%`, `s` (stretch) or `auto`,
//   colours `#rrggbb`, `#rrggbbaa` and `transparent`.
// The whole sheet is refused at its first fault, an unknown property or a bad value included: the
// sheets are the program's own, so a typo must show. Never crashes, whatever the text; linear in
// its length.
[[nodiscard]] ParseResult parse_sheet(std::string_view text);

} // namespace vorn::ui::style

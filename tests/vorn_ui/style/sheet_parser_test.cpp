/*
 * Checks the style sheet parser against the adapter's real sheets, a table of selector forms, one
 * row per property value, and a long table of refusals with their exact messages. Parsed rules are
 * compared by writing their selectors back in one canonical form and by comparing their properties
 * with a StyleProperties built from defaults through `with`. Refusals are read back as the
 * SheetError message, which starts with the line of the fault. A last test mangles the widget
 * sheet at random and checks that every result either parses or is refused with a line.
 */
#include "vorn_ui/style/sheet_parser.hpp"

#include "adapter_sheets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using vorn::ui::AnimatedProperty;
using vorn::ui::Color;
using vorn::ui::Display;
using vorn::ui::LayoutType;
using vorn::ui::PositionType;
using vorn::ui::PseudoState;
using vorn::ui::StyleProperties;
using vorn::ui::Units;
using vorn::ui::style::Combinator;
using vorn::ui::style::parse_sheet;
using vorn::ui::style::Selector;
using vorn::ui::style::SheetError;
using vorn::ui::style::StyleSheet;

// A selector written back in one canonical form: one space for the descendant combinator, " > "
// for the child combinator, classes before pseudo-classes.
std::string written(const Selector& selector)
{
    // Because `states` is a bit set, pseudo-classes always come out after `:root` in the order
    // hover, active, checked, whatever order the source used, and a pseudo-class written twice
    // shows once. For example, "a.b:checked:hover" writes back as "a.b:hover:checked".
    std::string text;
    for (std::size_t i = 0; i < selector.compounds.size(); ++i)
    {
        if (i > 0)
        {
            // combinators[i - 1] joins compounds[i - 1] and compounds[i], so there is one
            // combinator fewer than compounds.
            text += selector.combinators[i - 1] == Combinator::Child ? " > " : " ";
        }
        const auto& compound = selector.compounds[i];
        // A compound with no element, as in ".b" or ":hover", adds nothing here and writes only
        // its classes or pseudo-classes.
        text += compound.element;
        for (const auto& name : compound.classes)
        {
            text += "." + name;
        }
        text += compound.root ? ":root" : "";
        // Each flag is tested by masking `states` with its PseudoState value cast to a byte.
        text += (compound.states & static_cast<std::uint8_t>(PseudoState::Hover)) ? ":hover" : "";
        text += (compound.states & static_cast<std::uint8_t>(PseudoState::Active)) ? ":active" : "";
        text +=
            (compound.states & static_cast<std::uint8_t>(PseudoState::Checked)) ? ":checked" : "";
    }
    return text;
}

// Joins a rule's selector list with ", ", the form the expected strings use, such as "c, d".
std::string written(const std::vector<Selector>& selectors)
{
    std::string text;
    for (const auto& selector : selectors)
    {
        text += (text.empty() ? "" : ", ") + written(selector);
    }
    return text;
}

// On a refusal it reports the message as a non-fatal failure and returns an empty sheet, so the
// caller's size check fails instead of reading a rule that is not there.
StyleSheet parsed(std::string_view text)
{
    auto result = parse_sheet(text);
    if (const auto* error = std::get_if<SheetError>(&result))
    {
        ADD_FAILURE() << "refused: " << error->message;
        return {};
    }
    return std::get<StyleSheet>(std::move(result));
}

// Gives the refusal message, or "(accepted)" when the text parses, so an unexpected success shows
// up as a readable mismatch.
std::string refusal(std::string_view text)
{
    const auto result = parse_sheet(text);
    const auto* error = std::get_if<SheetError>(&result);
    return error != nullptr ? error->message : "(accepted)";
}

// One expected rule: its selector list in the canonical written form and its whole property set.
struct SheetRow
{
    const char* selectors;
    StyleProperties properties;
};

// Asserts the rule count first so the indexed checks stay in range. For each rule it then compares
// the selectors, the properties and `order`, which must equal the rule's position counted from 0.
void expect_rules(const std::string& sheet_text, const std::vector<SheetRow>& expected)
{
    const StyleSheet sheet = parsed(sheet_text);
    ASSERT_EQ(sheet.rules.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].selectors);
        EXPECT_EQ(written(sheet.rules[i].selectors), expected[i].selectors);
        // Properties are compared whole, so a field the parser sets beyond the expected ones also
        // fails the row.
        EXPECT_TRUE(sheet.rules[i].properties == expected[i].properties);
        EXPECT_EQ(sheet.rules[i].order, i);
    }
}

// Starts from default properties and lets `edit` set the fields a rule should have. All other
// fields stay at their defaults, which is what a rule that never names them must give.
template <typename Edit>
StyleProperties with(Edit edit)
{
    StyleProperties properties;
    edit(properties);
    return properties;
}

// Splits 0xRRGGBBAA into four bytes; each cast keeps the low 8 bits of the shifted value. For
// 0xd0d0d080 that gives red 0xd0, green 0xd0 (from 0xd0d0), blue 0xd0 and alpha 0x80.
constexpr Color hex(std::uint32_t rgba)
{
    return Color::rgba8(static_cast<std::uint8_t>(rgba >> 24),
                        static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 8),
                        static_cast<std::uint8_t>(rgba));
}

// A one-entry transition list for `property` lasting 100 ms, the duration every transition in the
// adapter sheets' rows uses.
std::vector<vorn::ui::Transition> over_100ms(AnimatedProperty property)
{
    return {{property, 100ms}};
}

TEST(SheetParser, TheThemeSheetParsesRuleByRule)
{
    const auto background = AnimatedProperty::BackgroundColor;
    // Rows follow the sheet's source order, since expect_rules checks `order` against the row
    // index. `.child_space(...)` applies to the properties `with` built and sets the four child
    // sides at once, as the child-space rows in ValuesOfEveryProperty show.
    expect_rules(vorn::ui::style::test::theme_sheet,
                 {
                     {":root", with(
                                   [&](StyleProperties& p)
                                   {
                                       p.background_color = hex(0xfafafaff);
                                       p.color = hex(0x0a0a0aff);
                                       p.font_size = 15.0f;
                                       p.font_weight = 300;
                                   })},
                     {"scrollview > scroll_content",
                      with([&](StyleProperties& p) { p.child_right = Units::px(15); })},
                     {"scrollview scrollbar", with(
                                                  [&](StyleProperties& p)
                                                  {
                                                      p.background_color = hex(0xdadadaff);
                                                      p.border_radius_px = 0.0f;
                                                  })
                                                  .child_space(Units::px(0))},
                     {"scrollview scrollbar.horizontal", with(
                                                             [&](StyleProperties& p)
                                                             {
                                                                 p.right = Units::px(10);
                                                                 p.height = Units::px(10);
                                                             })},
                     {"scrollview scrollbar.vertical",
                      with([&](StyleProperties& p) { p.width = Units::px(10); })},
                     {"scrollview scrollbar .thumb", with(
                                                         [&](StyleProperties& p)
                                                         {
                                                             p.background_color = hex(0x5d5d5dff);
                                                             p.border_radius_px = 0.0f;
                                                             p.min_width = Units::px(10);
                                                             p.min_height = Units::px(10);
                                                             p.transitions = over_100ms(background);
                                                         })},
                     {"scrollview scrollbar .thumb:hover", with(
                                                               [&](StyleProperties& p)
                                                               {
                                                                   // Each rule holds only its own declarations, so the
                                                                   // hover rule carries the transition again rather
                                                                   // than taking it from the rule above.
                                                                   p.background_color =
                                                                       hex(0x808080ff);
                                                                   p.transitions =
                                                                       over_100ms(background);
                                                               })},
                 });
}

TEST(SheetParser, TheWidgetSheetParsesRuleByRule)
{
    const auto background = AnimatedProperty::BackgroundColor;
    // The shape shared by the button and slider state rules: a background colour with its 100 ms
    // background transition, and nothing else.
    const auto button = [&](std::uint32_t rgba)
    {
        return with(
            [&](StyleProperties& p)
            {
                p.background_color = hex(rgba);
                p.transitions = over_100ms(background);
            });
    };
    // A stretch factor of 1, written in sheet syntax as a length in `s` (see the "left: 1s" row in
    // ValuesOfEveryProperty).
    const auto stretch = Units::stretch(1);
    expect_rules(
        vorn::ui::style::test::widget_sheet,
        {
            {"generic-ui", with(
                               [&](StyleProperties& p)
                               {
                                   p.layout_type = LayoutType::Column;
                                   p.height = Units::automatic();
                                   p.row_between = Units::px(5);
                                   p.col_between = Units::px(5);
                               })
                               .child_space(Units::px(10))},
            {"scrollview > scroll_content > generic-ui", with(
                                                             [&](StyleProperties& p)
                                                             {
                                                                 p.child_left = Units::px(5);
                                                                 p.child_right = Units::px(0);
                                                                 p.child_top = Units::px(5);
                                                                 p.child_bottom = Units::px(5);
                                                             })},
            {"generic-ui .row", with(
                                    [&](StyleProperties& p)
                                    {
                                        p.layout_type = LayoutType::Row;
                                        p.height = Units::automatic();
                                        p.col_between = Units::px(6);
                                    })},
            {"generic-ui .label", with(
                                      [&](StyleProperties& p)
                                      {
                                          p.left = stretch;
                                          p.top = stretch;
                                          p.bottom = stretch;
                                      })},
            {"param-button", with(
                                 [&](StyleProperties& p)
                                 {
                                     // The last byte is alpha, so this is the grey at alpha 0. The
                                     // hover and checked rules below keep the same grey and change
                                     // only that byte, to 0x80 and 0xff.
                                     p.background_color = hex(0xd0d0d000);
                                     p.border_color = hex(0x0a0a0aff);
                                     p.border_width_px = 1.0f;
                                     p.width = Units::automatic();
                                     p.height = Units::px(30);
                                     p.child_left = Units::px(7);
                                     p.child_right = Units::px(7);
                                     p.child_top = stretch;
                                     p.child_bottom = stretch;
                                     p.transitions = over_100ms(background);
                                 })},
            {"param-button:hover", button(0xd0d0d080)},
            {"param-button:checked", button(0xd0d0d0ff)},
            {"param-button.bypass", button(0xffcfcb00)},
            {"param-button.bypass:hover", button(0xffcfcb20)},
            {"param-button.bypass:checked", button(0xffcfcbff)},
            {"param-slider", with(
                                 [&](StyleProperties& p)
                                 {
                                     // The keyword `transparent` must give exactly
                                     // Color::transparent(), as a row in ValuesOfEveryProperty
                                     // also checks.
                                     p.background_color = Color::transparent();
                                     p.border_color = hex(0x0a0a0aff);
                                     p.border_width_px = 1.0f;
                                     p.width = Units::px(180);
                                     p.height = Units::px(30);
                                     p.transitions = over_100ms(background);
                                 })},
            {"param-slider:active, param-slider:hover", button(0x8080801a)},
            {"param-slider .fill",
             with([&](StyleProperties& p) { p.background_color = hex(0xc4c4c4ff); })},
            {"param-slider .fill--modulation",
             with([&](StyleProperties& p) { p.background_color = hex(0xa4eafc69); })},
            {"param-slider .value-entry", with(
                                              [&](StyleProperties& p)
                                              {
                                                  p.background_color = Color::transparent();
                                                  p.border_width_px = 0.0f;
                                              })
                                              .child_space(stretch)},
            {"param-slider .value-entry .caret",
             with([&](StyleProperties& p) { p.background_color = hex(0x0a0a0aff); })},
            {"param-slider .value-entry .selection",
             with([&](StyleProperties& p) { p.background_color = hex(0x0a0a0a30); })},
            {"peak-meter", with(
                               [&](StyleProperties& p)
                               {
                                   p.width = Units::px(180);
                                   p.height = Units::px(30);
                               })},
            {"peak-meter .bar", with(
                                    [&](StyleProperties& p)
                                    {
                                        p.border_color = hex(0x0a0a0aff);
                                        p.border_width_px = 1.0f;
                                        p.height = Units::percent(50);
                                    })},
            {"peak-meter .ticks", with([&](StyleProperties& p) { p.height = Units::percent(50); })},
            {"peak-meter .ticks__tick", with(
                                            [&](StyleProperties& p)
                                            {
                                                p.background_color = hex(0x0a0a0aff);
                                                p.top = Units::px(0);
                                                p.width = Units::px(1);
                                                p.height = Units::percent(30);
                                            })},
            {"peak-meter .ticks__label", with(
                                             [&](StyleProperties& p)
                                             {
                                                 p.font_size = 11.0f;
                                                 p.top = Units::px(4);
                                             })},
            {"resize-handle", with(
                                  [&](StyleProperties& p)
                                  {
                                      p.color = hex(0x696969ff);
                                      p.opacity = 0.4f;
                                      p.position_type = PositionType::SelfDirected;
                                      p.left = stretch;
                                      p.right = Units::px(0);
                                      p.top = stretch;
                                      p.bottom = Units::px(0);
                                      p.width = Units::px(20);
                                      p.height = Units::px(20);
                                      p.z_index = 1337;
                                      // Here the animated property is opacity rather than the
                                      // background, and the active/hover rule below declares the
                                      // same transition again.
                                      p.transitions = over_100ms(AnimatedProperty::Opacity);
                                  })},
            {"resize-handle:active, resize-handle:hover", with(
                                                              [&](StyleProperties& p)
                                                              {
                                                                  p.opacity = 0.8f;
                                                                  p.transitions = over_100ms(
                                                                      AnimatedProperty::Opacity);
                                                              })},
        });
}

TEST(SheetParser, TheEditorSheetParses)
{
    // The lambda sets the fields in a different order from the sheet's declarations; only the
    // resulting values are compared.
    expect_rules(vorn::ui::style::test::editor_sheet,
                 {
                     {"analyzer", with(
                                      [&](StyleProperties& p)
                                      {
                                          p.color = hex(0x0a0a0aff);
                                          p.border_color = hex(0x0a0a0aff);
                                          p.border_width_px = 1.0f;
                                      })},
                 });
}

TEST(SheetParser, SelectorsAreReadAsWritten)
{
    const struct
    {
        const char* text;
        const char* expected;
    } rows[] = {
        {"a {}", "a"},
        {"scroll_content {}", "scroll_content"},
        {".fill--modulation {}", ".fill--modulation"},
        {"-x_y-z {}", "-x_y-z"},
        {":hover {}", ":hover"},
        {":root {}", ":root"},
        {"a.b.c:hover:active:checked {}", "a.b.c:hover:active:checked"},
        {"a b {}", "a b"},
        {"a>b{}", "a > b"},
        {"a  >\n  b   c {}", "a > b c"},
        {"a :hover {}", "a :hover"},
        {"a .b {}", "a .b"},
        {"a, b .c,d>e {}", "a, b .c, d > e"},
        {"a/* no space */.b {}", "a.b"},
        {"a /* a space */ .b {}", "a .b"},
        {"param-slider .value-entry .caret {}", "param-slider .value-entry .caret"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        const StyleSheet sheet = parsed(row.text);
        // Each row is one rule, even "a, b .c,d>e", whose three selectors are written back joined
        // by ", ".
        ASSERT_EQ(sheet.rules.size(), 1u);
        EXPECT_EQ(written(sheet.rules[0].selectors), row.expected);
    }
}

TEST(SheetParser, ValuesOfEveryProperty)
{
    const auto px = Units::px;
    // Each declaration is parsed inside "view { ... }" and must give exactly the listed fields.
    // Hex digits are read in either case, and six digits get alpha ff. Lengths take `px`, `%`, `s`
    // as a stretch factor, or `auto`. Offsets and child sides may be negative in px or %, and a
    // leading `+` is accepted. font-size takes a bare number or px. font-weight maps thin, light,
    // normal and bold to 100, 300, 400 and 700, and takes any whole number from 100 to 900, such
    // as 350.
    const struct
    {
        const char* declaration;
        StyleProperties expected;
    } rows[] = {
        {"background-color: #102030",
         with([&](StyleProperties& p) { p.background_color = hex(0x102030ff); })},
        {"background-color: #A0b0C0d0",
         with([&](StyleProperties& p) { p.background_color = hex(0xa0b0c0d0); })},
        {"background-color: transparent",
         with([&](StyleProperties& p) { p.background_color = Color::transparent(); })},
        {"color: #000000", with([&](StyleProperties& p) { p.color = hex(0x000000ff); })},
        {"border-color: #ffffff80",
         with([&](StyleProperties& p) { p.border_color = hex(0xffffff80); })},
        {"border-width: 2.5px", with([&](StyleProperties& p) { p.border_width_px = 2.5f; })},
        {"border-radius: 0px", with([&](StyleProperties& p) { p.border_radius_px = 0.0f; })},
        {"opacity: 0", with([&](StyleProperties& p) { p.opacity = 0.0f; })},
        {"opacity: 1", with([&](StyleProperties& p) { p.opacity = 1.0f; })},
        {"opacity: .25", with([&](StyleProperties& p) { p.opacity = 0.25f; })},
        {"font-family: \"Noto Sans\"",
         with([&](StyleProperties& p) { p.font_family = std::vector<std::string>{"Noto Sans"}; })},
        {"font-family: Noto  Sans, 'Other', serif",
         with(
             [&](StyleProperties& p) {
                 // Unquoted words of one family are joined by a single space, so "Noto  Sans"
                 // becomes "Noto Sans"; quotes may be single or double and are dropped, and a
                 // quoted name may hold ';'.
                 p.font_family = std::vector<std::string>{"Noto Sans", "Other", "serif"};
             })},
        {"font-family: \"Nöto; Sans\"",
         with([&](StyleProperties& p) { p.font_family = std::vector<std::string>{"Nöto; Sans"}; })},
        {"font-size: 15", with([&](StyleProperties& p) { p.font_size = 15.0f; })},
        {"font-size: 11.5px", with([&](StyleProperties& p) { p.font_size = 11.5f; })},
        {"font-weight: thin", with([&](StyleProperties& p) { p.font_weight = 100; })},
        {"font-weight: light", with([&](StyleProperties& p) { p.font_weight = 300; })},
        {"font-weight: normal", with([&](StyleProperties& p) { p.font_weight = 400; })},
        {"font-weight: bold", with([&](StyleProperties& p) { p.font_weight = 700; })},
        {"font-weight: 100", with([&](StyleProperties& p) { p.font_weight = 100; })},
        {"font-weight: 900", with([&](StyleProperties& p) { p.font_weight = 900; })},
        {"font-weight: 350", with([&](StyleProperties& p) { p.font_weight = 350; })},
        {"layout-type: row", with([&](StyleProperties& p) { p.layout_type = LayoutType::Row; })},
        {"layout-type: column",
         with([&](StyleProperties& p) { p.layout_type = LayoutType::Column; })},
        {"position-type: self-directed",
         with([&](StyleProperties& p) { p.position_type = PositionType::SelfDirected; })},
        {"position-type: parent-directed",
         with([&](StyleProperties& p) { p.position_type = PositionType::ParentDirected; })},
        {"display: none", with([&](StyleProperties& p) { p.display = Display::None; })},
        {"display: flex", with([&](StyleProperties& p) { p.display = Display::Shown; })},
        {"left: 10px", with([&](StyleProperties& p) { p.left = px(10); })},
        {"right: -10px", with([&](StyleProperties& p) { p.right = px(-10); })},
        {"top: 50%", with([&](StyleProperties& p) { p.top = Units::percent(50); })},
        {"bottom: -12.5%", with([&](StyleProperties& p) { p.bottom = Units::percent(-12.5f); })},
        {"left: 1s", with([&](StyleProperties& p) { p.left = Units::stretch(1); })},
        {"right: 0.5s", with([&](StyleProperties& p) { p.right = Units::stretch(0.5f); })},
        {"top: auto", with([&](StyleProperties& p) { p.top = Units::automatic(); })},
        {"bottom: +4px", with([&](StyleProperties& p) { p.bottom = px(4); })},
        {"width: 180px", with([&](StyleProperties& p) { p.width = px(180); })},
        {"height: 2s", with([&](StyleProperties& p) { p.height = Units::stretch(2); })},
        {"min-width: auto", with([&](StyleProperties& p) { p.min_width = Units::automatic(); })},
        {"min-height: 0%", with([&](StyleProperties& p) { p.min_height = Units::percent(0); })},
        {"child-left: 1px", with([&](StyleProperties& p) { p.child_left = px(1); })},
        {"child-right: 2px", with([&](StyleProperties& p) { p.child_right = px(2); })},
        {"child-top: 3px", with([&](StyleProperties& p) { p.child_top = px(3); })},
        {"child-bottom: -4px", with([&](StyleProperties& p) { p.child_bottom = px(-4); })},
        {"child-space: 1s", StyleProperties{}.child_space(Units::stretch(1))},
        {"child-space: 5px; child-right: 0px", with(
                                                   [&](StyleProperties& p)
                                                   {
                                                       // child-space sets all four child sides, and the
                                                       // later child-right overrides one of them, so
                                                       // declarations apply in order.
                                                       p.child_left = px(5);
                                                       p.child_right = px(0);
                                                       p.child_top = px(5);
                                                       p.child_bottom = px(5);
                                                   })},
        {"row-between: 5px", with([&](StyleProperties& p) { p.row_between = px(5); })},
        {"col-between: 1s", with([&](StyleProperties& p) { p.col_between = Units::stretch(1); })},
        {"z-index: 1337", with([&](StyleProperties& p) { p.z_index = 1337; })},
        {"z-index: -2", with([&](StyleProperties& p) { p.z_index = -2; })},
        {"transition: opacity 100ms",
         with([&](StyleProperties& p) { p.transitions = over_100ms(AnimatedProperty::Opacity); })},
        {"transition: color 0.1s",
         with([&](StyleProperties& p) { p.transitions = over_100ms(AnimatedProperty::Color); })},
        {"transition: background-color 0ms, border-color 1.5s, opacity 2ms",
         with(
             [&](StyleProperties& p)
             {
                 // Times convert to milliseconds: 0.1s gives 100 ms and 1.5s gives 1500 ms. The
                 // list keeps its source order.
                 p.transitions =
                     std::vector<vorn::ui::Transition>{{AnimatedProperty::BackgroundColor, 0ms},
                                                       {AnimatedProperty::BorderColor, 1500ms},
                                                       {AnimatedProperty::Opacity, 2ms}};
             })},
        {"color: #000000; color: #ffffff",
         with([&](StyleProperties& p) { p.color = hex(0xffffffff); })},
        {";; color: #000000;;", with([&](StyleProperties& p) { p.color = hex(0x000000ff); })},
        {"/* a */ color /* b */ : /* c */ #000000 /* d */",
         with([&](StyleProperties& p) { p.color = hex(0x000000ff); })},
    };
    // The last three rows show that a repeated property keeps its last value, that empty
    // declarations between semicolons are skipped, and that comments may sit between any two
    // tokens of a declaration.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.declaration);
        // The declaration needs no trailing ';', because the block's '}' ends it.
        const StyleSheet sheet = parsed(std::string("view { ") + row.declaration + " }");
        ASSERT_EQ(sheet.rules.size(), 1u);
        EXPECT_TRUE(sheet.rules[0].properties == row.expected);
    }
}

TEST(SheetParser, TextWithoutRulesGivesAnEmptySheet)
{
    // Whitespace (CRLF included) and comments, even with non-ASCII letters inside, give zero rules
    // rather than a refusal.
    for (const char* text : {"", "   \n\t ", "/* nothing here */", "/* ünïcödé */ \r\n"})
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parsed(text).rules.empty());
    }
}

TEST(SheetParser, RulesKeepTheirSourceOrder)
{
    // `order` counts rules, not selectors: "c, d" is one rule and gets order 2.
    const StyleSheet sheet = parsed("a {} b {} c, d {}");
    ASSERT_EQ(sheet.rules.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sheet.rules[i].order, i);
    }
    EXPECT_EQ(written(sheet.rules[2].selectors), "c, d");
}

std::string repeated(std::string_view piece, std::size_t times)
{
    // Reserves the final size once and then appends; for 8192 copies of "a " that is 16384
    // characters.
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
    {
        text += piece;
    }
    return text;
}

TEST(SheetParser, BrokenSheetsAreRefusedWithTheLine)
{
    const struct
    {
        // Sizes (width) and offsets (left) differ: a negative px offset parses, but a negative
        // size or a negative stretch is refused, hence "at least 0" in the size message and "(at
        // least 0)" in the offset message.
        const char* name;
        // A std::string, so rows can hold embedded NUL bytes (built with an explicit length such
        // as 5 or 22) and long generated texts.
        std::string text;
        // The whole message. Quoted input in it is cut to its first 40 characters followed by
        // "...", as the long-number and long-name rows expect.
        std::string expected;
    } rows[] = {
        {"unterminated block", "a {\n  color: #000000;\n",
         "line 1: unterminated block (missing '}')"},
        {"unterminated block in a value", "\na {\n  color: #000000",
         "line 2: unterminated block (missing '}')"},
        {"missing colon", "a {\n  color #000000;\n}",
         "line 2: expected ':' after 'color', found '#000000'"},
        {"missing value", "a { color: ; }", "line 1: missing value for 'color'"},
        {"missing semicolon", "a {\n color: #000000\n background-color: #ffffff;\n}",
         "line 2: bad value '#000000 background-color: #ffffff' for 'color': expected "
         "#rrggbb, #rrggbbaa or transparent"},
        {"nested block", "a { b { color: #000000; } }",
         "line 1: expected ':' after 'b', found '{'"},
        {"brace in a value", "a { color: #000000 { }",
         "line 1: unexpected '{' in the value of 'color' (missing ';' or '}'?)"},
        {"no property name", "a { : #000000; }", "line 1: expected a property name, found ':'"},
        {"short colour", "a { color: #fff; }",
         "line 1: bad value '#fff' for 'color': expected #rrggbb, #rrggbbaa or transparent"},
        {"colour of five digits", "a { color: #12345; }",
         "line 1: bad value '#12345' for 'color': expected #rrggbb, #rrggbbaa or transparent"},
        {"colour with a non-hex digit", "a { color: #12345g; }",
         "line 1: bad value '#12345g' for 'color': expected #rrggbb, #rrggbbaa or transparent"},
        {"colour by name", "a { color: blue; }",
         "line 1: bad value 'blue' for 'color': expected #rrggbb, #rrggbbaa or transparent"},
        {"stray closing brace", "a { }\n}", "line 2: unexpected '}' without an open block"},
        {"closing brace twice", "a { color: #000000; }}",
         "line 1: unexpected '}' without an open block"},
        {"unknown pseudo-class", "a {}\na:focus {}", "line 2: unknown pseudo-class ':focus'"},
        {"pseudo-element", "a::before {}", "line 1: expected a pseudo-class after ':'"},
        {"space after the colon", "a: hover {}", "line 1: expected a pseudo-class after ':'"},
        {"space after the dot", "a . b {}", "line 1: expected a class name after '.'"},
        {"empty selector", "{ color: #000000; }", "line 1: empty selector before '{'"},
        {"empty first selector of a list", ", a {}", "line 1: empty selector before ','"},
        {"empty last selector of a list", "a, {}", "line 1: empty selector before '{'"},
        {"empty selector between commas", "a,, b {}", "line 1: empty selector before ','"},
        {"child combinator without a right side", "a > {}",
         "line 1: expected a selector after '>', found '{'"},
        {"child combinator twice", "a > > b {}",
         "line 1: expected a selector after '>', found '>'"},
        {"child combinator first", "> a {}", "line 1: unexpected '>' in a selector"},
        {"id selector", "#id {}", "line 1: unexpected '#id' in a selector"},
        {"universal selector", "* {}", "line 1: unexpected character '*'"},
        {"at-rule", "@media screen {}", "line 1: unexpected character '@'"},
        {"selector without a block", "a {}\nb", "line 2: selector without a block (missing '{')"},
        {"unknown property", "a {\n\n  colour: #000000;\n}", "line 3: unknown property 'colour'"},
        {"line counted through comments", "/* one\ntwo */\na { colour: #000000; }",
         "line 3: unknown property 'colour'"},
        {"line counted through CRLF", "a {}\r\nb {}\r\nc { colour: #000000; }",
         "line 3: unknown property 'colour'"},
        {"unterminated comment", "a {}\n/* never closed", "line 2: unterminated comment"},
        {"unterminated comment in a block", "a { /* color: #000000; }",
         "line 1: unterminated comment"},
        {"unterminated string", "a { font-family: \"Noto Sans; }", "line 1: unterminated string"},
        {"string broken by a line end", "a { font-family: \"Noto\nSans\"; }",
         "line 1: unterminated string"},
        {"empty font family", "a { font-family: Noto, , Sans; }",
         "line 1: bad value 'Noto, , Sans' for 'font-family': expected font family names "
         "separated by commas"},
        {"length without unit", "a { width: 10; }",
         "line 1: bad value '10' for 'width': expected a length in px, % or s, at least 0, or "
         "auto"},
        {"unknown unit", "a { left: 10em; }",
         "line 1: bad value '10em' for 'left': expected a length in px, % or s (at least 0), or "
         "auto"},
        {"negative size", "a { width: -10px; }",
         "line 1: bad value '-10px' for 'width': expected a length in px, % or s, at least 0, or "
         "auto"},
        {"negative stretch", "a { left: -1s; }",
         "line 1: bad value '-1s' for 'left': expected a length in px, % or s (at least 0), or "
         "auto"},
        {"two lengths", "a { left: 1px 2px; }",
         "line 1: bad value '1px 2px' for 'left': expected a length in px, % or s (at least 0), "
         "or auto"},
        {"border width in percent", "a { border-width: 10%; }",
         "line 1: bad value '10%' for 'border-width': expected a size in px, at least 0"},
        {"negative font size", "a { font-size: -1; }",
         "line 1: bad value '-1' for 'font-size': expected a size in px or a number, at least 0"},
        {"opacity above 1", "a { opacity: 1.5; }",
         "line 1: bad value '1.5' for 'opacity': expected a number from 0 to 1"},
        {"opacity in percent", "a { opacity: 50%; }",
         "line 1: bad value '50%' for 'opacity': expected a number from 0 to 1"},
        {"fractional z-index", "a { z-index: 1.5; }",
         "line 1: bad value '1.5' for 'z-index': expected a whole number"},
        {"z-index beyond int", "a { z-index: 3000000000; }",
         "line 1: bad value '3000000000' for 'z-index': expected a whole number"},
        {"font weight by an unknown name", "a { font-weight: heavy; }",
         "line 1: bad value 'heavy' for 'font-weight': expected thin, light, normal, bold or a "
         "whole number from 100 to 900"},
        {"font weight beyond 900", "a { font-weight: 950; }",
         "line 1: bad value '950' for 'font-weight': expected thin, light, normal, bold or a "
         "whole number from 100 to 900"},
        {"unknown layout type", "a { layout-type: grid; }",
         "line 1: bad value 'grid' for 'layout-type': expected row or column"},
        {"unknown position type", "a { position-type: absolute; }",
         "line 1: bad value 'absolute' for 'position-type': expected parent-directed or "
         "self-directed"},
        {"unknown display", "a { display: block; }",
         "line 1: bad value 'block' for 'display': expected flex or none"},
        {"transition without time", "a { transition: opacity; }",
         "line 1: bad value 'opacity' for 'transition': expected <property> <time in ms or s>, "
         "comma separated, where the property is background-color, color, border-color or "
         "opacity"},
        {"transition of a property that does not animate", "a { transition: width 100ms; }",
         "line 1: bad value 'width 100ms' for 'transition': expected <property> <time in ms or "
         "s>, comma separated, where the property is background-color, color, border-color or "
         "opacity"},
        {"transition time without unit", "a { transition: opacity 100; }",
         "line 1: bad value 'opacity 100' for 'transition': expected <property> <time in ms or "
         "s>, comma separated, where the property is background-color, color, border-color or "
         "opacity"},
        {"negative transition time", "a { transition: opacity -1ms; }",
         "line 1: bad value 'opacity -1ms' for 'transition': expected <property> <time in ms or "
         "s>, comma separated, where the property is background-color, color, border-color or "
         "opacity"},
        {"trailing comma in transitions", "a { transition: opacity 1ms,; }",
         "line 1: bad value 'opacity 1ms,' for 'transition': expected <property> <time in ms or "
         "s>, comma separated, where the property is background-color, color, border-color or "
         "opacity"},
        {"endless transition", "a { transition: opacity 99999999999s; }",
         "line 1: bad value 'opacity 99999999999s' for 'transition': expected <property> <time "
         "in ms or s>, comma separated, where the property is background-color, color, "
         "border-color or opacity"},
        {"number beyond float", "a { width: 1" + std::string(50, '0') + "px; }",
         "line 1: number out of range: 1" + std::string(39, '0') + "..."},
        {"NUL byte", std::string("a {\0}", 5), "line 1: unexpected character U+0000"},
        {"NUL byte in a name", std::string("a { col\0or: #000000; }", 22),
         "line 1: unexpected character U+0000"},
        {"control character", "a {\n\x01}", "line 2: unexpected character U+0001"},
        {"letter beyond ASCII", "\xc3\xa4 {}", "line 1: unexpected character U+00E4"},
        {"invalid UTF-8 byte", "a {}\n/* \xff */", "line 2: invalid UTF-8"},
        {"UTF-8 cut short", "a { font-family: \"\xe2\x82\"; }", "line 1: invalid UTF-8"},
        {"overlong UTF-8", "a {}\n\n\xc0\xaf", "line 3: invalid UTF-8"},
        {"UTF-8 surrogate", "/* \xed\xa0\x80 */", "line 1: invalid UTF-8"},
        {"UTF-8 beyond U+10FFFF", "/* \xf4\x90\x80\x80 */", "line 1: invalid UTF-8"},
        {"UTF-8 cut at the end", "a {} \xf0\x9f\x98", "line 1: invalid UTF-8"},
        {"huge selector without a block", repeated("a ", 1 << 13),
         "line 1: selector without a block (missing '{')"},
        {"huge nesting", std::string(1 << 20, '{'), "line 1: empty selector before '{'"},
        {"huge property name", "a { " + std::string(1 << 20, 'x') + ": #000000; }",
         "line 1: unknown property 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {"huge comment never closed", "a {}\n/*" + std::string(1 << 20, '*'),
         "line 2: unterminated comment"},
        {"fault after many good rules",
         repeated("a .b > c:hover { color: #000000; }\n", 1000) + "}",
         "line 1001: unexpected '}' without an open block"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusal(row.text), row.expected);
    }
}

// Whatever bytes a sheet holds, it parses or is refused with a line; nothing crashes (the
// sanitizers watch).
TEST(SheetParser, MangledSheetsParseOrAreRefused)
{
    // Each round starts from a fresh copy of the widget sheet, so edits never pile up across
    // rounds.
    const std::string original = vorn::ui::style::test::widget_sheet;
    // The fixed seed makes the mangled texts the same on every run.
    std::mt19937 random(18);
    std::uniform_int_distribution<int> byte(0, 255);
    std::size_t refused = 0;
    for (int round = 0; round < 600; ++round)
    {
        std::string text = original;
        // The round gives one to four edits through round % 4 and the kind of edit through round %
        // 3. Since 3 and 4 share no factor, every pairing of count and kind occurs within each 12
        // rounds.
        const int edits = 1 + round % 4;
        for (int edit = 0; edit < edits; ++edit)
        {
            std::uniform_int_distribution<std::size_t> place(0, text.size() - 1);
            const std::size_t at = place(random);
            switch (round % 3)
            {
            case 0:
                // Any byte value from 0 to 255 can land here, including NUL, control characters
                // and bytes that break UTF-8.
                text[at] = static_cast<char>(byte(random));
                break;
            case 1:
                // Removes 1 + at % 7 characters, from 1 to 7; erase stops at the end of the text
                // if fewer remain.
                text.erase(at, 1 + at % 7);
                break;
            case 2:
                // Inserts one of the literal's 14 characters, chosen by at % 14: sheet
                // punctuation, a quote, an embedded NUL, a space or a dash. The literal's own
                // terminator lies past index 13.
                text.insert(at, 1, "{}:;,.>#/*\"\0 -"[at % 14]);
                break;
            }
        }
        const auto result = parse_sheet(text);
        if (const auto* error = std::get_if<SheetError>(&result))
        {
            ++refused;
            // rfind with position 0 returns 0 only when the message begins with "line ".
            EXPECT_EQ(error->message.rfind("line ", 0), 0u) << error->message;
        }
    }
    // More than 300 refusals out of 600 rounds shows that the edits mostly reach the refusal paths
    // instead of leaving a valid sheet.
    EXPECT_GT(refused, 300u) << "most random edits break a sheet";
}

} // namespace

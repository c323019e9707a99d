/*
 * Tests the style engine through small view trees built in memory: sheets are added, restyle
 * computes each view's style at a given time point, and animate then advances transitions to a
 * later time point. The fake time points start at t0, and each test feeds them in increasing
 * order, so each transition's progress is elapsed time over its duration. The constructor flag
 * switches the built-in default theme on (true) or off (false); most tests use false so only their
 * own sheets apply. Later sections run the adapter's theme, widget and editor sheets on trees that
 * mirror the real widget structure.
 */
#include "vorn_ui/style/style_engine.hpp"

#include "adapter_sheets.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_ui/tree/tree.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using vorn::ui::AnimatedProperty;
using vorn::ui::Color;
using vorn::ui::ComputedStyle;
using vorn::ui::Display;
using vorn::ui::LayoutType;
using vorn::ui::PositionType;
using vorn::ui::PseudoState;
using vorn::ui::StyleProperties;
using vorn::ui::Transition;
using vorn::ui::Tree;
using vorn::ui::Units;
using vorn::ui::View;
using vorn::ui::style::StyleEngine;

// The fake clock: transitions only ever see these time points.
const StyleEngine::TimePoint t0{};

// Packs a 0xRRGGBBAA literal into a colour by taking each byte in turn from the top; for example
// 0x102030ff gives red 0x10, green 0x20, blue 0x30 and alpha 0xff.
constexpr Color hex(std::uint32_t rgba)
{
    return Color::rgba8(static_cast<std::uint8_t>(rgba >> 24),
                        static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 8),
                        static_cast<std::uint8_t>(rgba));
}

// Appends a new child with the given element name and classes and returns a reference to it, so
// calls nest to build a path such as add(add(root, "p"), "v").
View& add(View& parent, std::string element, const std::vector<std::string>& classes = {})
{
    View& view = parent.add_child(std::make_unique<View>(std::move(element)));
    for (const auto& name : classes)
    {
        view.add_class(name);
    }
    return view;
}

// Adds each sheet in order, since later sheets win ties in specificity. A refused sheet fails the
// test with the parser's message; the message is only dereferenced when the assertion fails.
void add_sheets(StyleEngine& engine, const std::vector<std::string>& sheets)
{
    for (const auto& sheet : sheets)
    {
        const auto error = engine.add_sheet(sheet);
        ASSERT_FALSE(error.has_value()) << *error;
    }
}

// The adapter's full theme: the toolkit's theme, then the theme, widget and editor sheets.
void add_full_theme(StyleEngine& engine)
{
    // Set before the sheets, because the expected root font family in the theme tests comes from
    // these defaults rather than from a rule.
    engine.set_default_font_families({"Noto Sans"});
    add_sheets(engine, {vorn::ui::style::test::theme_sheet, vorn::ui::style::test::widget_sheet,
                        vorn::ui::style::test::editor_sheet});
}

// A view whose kind brings its own defaults, as a label brings its auto size.
class KindView : public View
{
public:
    // Kind style is the lowest layer of the cascade, below every matching rule and the inline
    // style; each of these three values is overridden by a different layer in the test below.
    KindView() : View("kind")
    {
        kind_style_mut().left = Units::px(1);
        kind_style_mut().width = Units::px(1);
        kind_style_mut().height = Units::px(1);
    }
};

// Each property checks one layer: left only in the kind style, width in kind and rule, height in
// all three, top in none, so it falls back to the computed default.
TEST(StyleEngine, KindStyleLosesToRulesAndRulesLoseToTheInlineStyle)
{
    Tree tree;
    View& view = tree.root().add_child(std::make_unique<KindView>());
    view.edit_style([](StyleProperties& style) { style.height = Units::px(3); });
    StyleEngine engine(false);
    add_sheets(engine, {"kind { width: 2px; height: 2px; }"});
    engine.restyle(tree.root(), t0);

    EXPECT_EQ(view.computed().left, Units::px(1)) << "only the kind sets it";
    EXPECT_EQ(view.computed().width, Units::px(2)) << "the rule wins over the kind";
    EXPECT_EQ(view.computed().height, Units::px(3)) << "the inline style wins over the rule";
    EXPECT_EQ(view.computed().top, Units::automatic()) << "nobody sets it";
}

TEST(StyleEngine, RulesWinBySpecificityThenByOrder)
{
    // Each row builds the tree p > v.c with v hovered, then checks which of two colour rules wins.
    // Class and pseudo-class selectors outweigh any number of element selectors, combinators add
    // no weight, and among equal weights the later rule, or the later sheet, wins.
    const struct
    {
        const char* name;
        std::vector<std::string> sheets;
        Color expected;
    } rows[] = {
        {"class over element, though earlier",
         {".c { color: #000001; } v { color: #000002; }"},
         hex(0x000001ff)},
        {"the later of equals", {"v { color: #000001; } v { color: #000002; }"}, hex(0x000002ff)},
        {"class and element over two elements",
         {"v.c { color: #000001; } p v { color: #000002; }"},
         hex(0x000001ff)},
        {"pseudo-class counts as a class",
         {"v:hover { color: #000001; } .c { color: #000002; }"},
         hex(0x000001ff)},
        {"combinators do not count",
         {"p > v { color: #000001; } p v { color: #000002; }"},
         hex(0x000002ff)},
        {":root counts as a class",
         {":root v { color: #000001; } p v { color: #000002; }"},
         hex(0x000001ff)},
        {"a rule that does not match",
         {"v { color: #000001; } q v { color: #000002; }"},
         hex(0x000001ff)},
        {"a list weighs by its matching selector",
         {".x, v { color: #000001; } v { color: #000002; }"},
         hex(0x000002ff)},
        {"a list weighs by its heaviest matching selector",
         {"v, .c { color: #000001; } p v { color: #000002; }"},
         hex(0x000001ff)},
        {"a later sheet wins at equal specificity",
         {"v { color: #000001; }", "v { color: #000002; }"},
         hex(0x000002ff)},
        {"an earlier sheet wins by specificity",
         {".c { color: #000001; }", "v { color: #000002; }"},
         hex(0x000001ff)},
    };
    // A fresh tree and engine per row, so no sheet or computed state leaks from one row into the
    // next.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tree tree;
        // The hover state makes the v:hover selector match in the pseudo-class row; it matches no
        // other selector in the table.
        View& view = add(add(tree.root(), "p"), "v", {"c"});
        view.set_state(PseudoState::Hover, true);
        StyleEngine engine(false);
        add_sheets(engine, row.sheets);
        engine.restyle(tree.root(), t0);
        EXPECT_EQ(view.computed().color, row.expected);
    }
}

TEST(StyleEngine, TextPropertiesAreInheritedAndOthersAreNot)
{
    Tree tree;
    View& outer = add(tree.root(), "outer");
    View& inner = add(outer, "inner");
    View& leaf = add(inner, "leaf");
    StyleEngine engine(false);
    engine.set_default_font_families({"Noto Sans", "Fallback"});
    // The font-size of 15 is unitless and inner's is given as 20px; both compute to plain floats.
    // Non-inherited properties are set on the root too, to show they stop there.
    add_sheets(engine, {":root { color: #102030; font-size: 15; font-weight: light; "
                        "background-color: #ffffff; width: 100px; opacity: 0.5; }"
                        "inner { color: #405060; font-family: Other; font-size: 20px; }"});
    engine.restyle(tree.root(), t0);

    // A default-constructed style supplies the expected values for the non-inherited properties on
    // every view below the root.
    const ComputedStyle defaults;
    const struct
    {
        const char* name;
        const View& view;
        Color color;
        std::vector<std::string> font_family;
        float font_size;
    } rows[] = {
        {"root", tree.root(), hex(0x102030ff), {"Noto Sans", "Fallback"}, 15.0f},
        {"outer", outer, hex(0x102030ff), {"Noto Sans", "Fallback"}, 15.0f},
        {"inner", inner, hex(0x405060ff), {"Other"}, 20.0f},
        {"leaf", leaf, hex(0x405060ff), {"Other"}, 20.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ComputedStyle& style = row.view.computed();
        EXPECT_EQ(style.color, row.color);
        EXPECT_EQ(style.font_family, row.font_family);
        EXPECT_EQ(style.font_size, row.font_size);
        // font-weight light is set only on the root, and every row expects 300, so the weight is
        // inherited down all four levels.
        EXPECT_EQ(style.font_weight, 300);
        // Only the root matches :root, so only it keeps its own background, width and opacity.
        if (&row.view != &tree.root())
        {
            EXPECT_EQ(style.background_color, defaults.background_color);
            EXPECT_EQ(style.width, defaults.width);
            EXPECT_EQ(style.opacity, defaults.opacity);
        }
    }
}

TEST(StyleEngine, WithoutSheetsEveryViewHasTheDefaults)
{
    Tree tree;
    View& view = add(add(tree.root(), "a"), "b");
    StyleEngine engine(false);
    engine.restyle(tree.root(), t0);
    // With no sheets and the default theme off, a computed style equals a default-constructed one,
    // both for the root and for a nested view.
    EXPECT_EQ(view.computed(), ComputedStyle{});
    EXPECT_EQ(tree.root().computed(), ComputedStyle{});
}

TEST(StyleEngine, HiddenViewsAndTheirChildrenAreStyledToo)
{
    Tree tree;
    View& hidden = add(tree.root(), "hidden");
    View& child = add(hidden, "child");
    StyleEngine engine(false);
    // display: none does not stop the engine from walking into the subtree; the hidden view and
    // its child are both fully computed.
    add_sheets(engine, {"hidden { display: none; } child { width: 5px; }"});
    engine.restyle(tree.root(), t0);
    EXPECT_EQ(hidden.computed().display, Display::None);
    EXPECT_EQ(child.computed().width, Units::px(5));
}

TEST(StyleEngine, ARefusedSheetAddsNothing)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    StyleEngine engine(false);
    // A sheet with any error is refused as a whole, so the valid width rule on its first line is
    // not kept either. The error names the line and the offending property.
    EXPECT_EQ(engine.add_sheet("v { width: 1px; }\nv { colour: #000000; }"),
              "line 2: unknown property 'colour'");
    add_sheets(engine, {"v { height: 2px; }"});
    engine.restyle(tree.root(), t0);
    EXPECT_EQ(view.computed().width, ComputedStyle{}.width);
    EXPECT_EQ(view.computed().height, Units::px(2));
}

TEST(StyleEngine, RestylingFollowsChangesOfStatesClassesAndStyles)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    StyleEngine engine(false);
    // Three rules of rising weight: element plus pseudo-class and element plus class weigh the
    // same, and the later one wins; the rule with both outweighs them.
    add_sheets(engine, {"v:checked { width: 1px; } v.wide { width: 2px; } v.wide:checked { width: "
                        "3px; }"});
    // The steps run in order on one view and each changes the result of the step before; the
    // expected width follows from the current classes, states and inline style, with stretch(1) as
    // the default width.
    const struct
    {
        const char* name;
        void (*change)(View&);
        Units width;
    } steps[] = {
        {"plain", [](View&) {}, Units::stretch(1)},
        {"checked", [](View& v) { v.set_state(PseudoState::Checked, true); }, Units::px(1)},
        {"wide and checked", [](View& v) { v.add_class("wide"); }, Units::px(3)},
        {"wide", [](View& v) { v.set_state(PseudoState::Checked, false); }, Units::px(2)},
        {"inline",
         [](View& v) { v.edit_style([](StyleProperties& s) { s.width = Units::px(4); }); },
         Units::px(4)},
        {"plain again",
         [](View& v)
         {
             // Both the class and the inline width must be cleared for the width to fall back to
             // the default.
             v.toggle_class("wide", false);
             v.edit_style([](StyleProperties& s) { s.width.reset(); });
         },
         Units::stretch(1)},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change(view);
        engine.restyle(tree.root(), t0);
        EXPECT_EQ(view.computed().width, step.width);
    }
}

// A restyle computes again only what can have changed; these changes reach views below the one
// that changed, or every view.
TEST(StyleEngine, ChangesReachTheViewsTheyConcern)
{
    // Every change is made on outer or on the engine while the checked view is leaf two levels
    // below, so the engine must carry the change down instead of recomputing only the changed
    // view. The leaf's defaults are a width of stretch(1) and a font size of 14.
    const struct
    {
        const char* name;
        const char* sheet;
        void (*change)(StyleEngine&, View& outer);
        Units width;
        float font_size;
    } rows[] = {
        {"a state of an ancestor", "outer:hover leaf { width: 1px; }",
         [](StyleEngine&, View& outer) { outer.set_state(PseudoState::Hover, true); }, Units::px(1),
         14.0f},
        {"a class of an ancestor", ".on > middle > leaf { width: 2px; }",
         [](StyleEngine&, View& outer) { outer.add_class("on"); }, Units::px(2), 14.0f},
        {"an inherited value of an ancestor", "outer.big { font-size: 20; }",
         [](StyleEngine&, View& outer) { outer.add_class("big"); }, Units::stretch(1), 20.0f},
        {"an ancestor's inline style", "leaf { width: 3px; }",
         [](StyleEngine&, View& outer)
         { outer.edit_style([](StyleProperties& style) { style.font_size = 30.0f; }); },
         Units::px(3), 30.0f},
        {"a new sheet", "",
         [](StyleEngine& engine, View&)
         { static_cast<void>(engine.add_sheet("leaf { width: 4px; }")); },
         Units::px(4), 14.0f},
        {"new default font families", ":root { font-size: 12; }",
         [](StyleEngine& engine, View&) { engine.set_default_font_families({"Other"}); },
         Units::stretch(1), 12.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tree tree;
        View& outer = add(tree.root(), "outer");
        View& leaf = add(add(outer, "middle"), "leaf");
        StyleEngine engine(false);
        add_sheets(engine, {row.sheet});
        engine.restyle(tree.root(), t0);
        row.change(engine, outer);
        engine.restyle(tree.root(), t0);
        EXPECT_EQ(leaf.computed().width, row.width);
        EXPECT_EQ(leaf.computed().font_size, row.font_size);
    }
}

TEST(StyleEngine, RestylingAViewOutsideATreeIsAMisuse)
{
    View loose("loose");
    // restyle needs a view that sits in a tree; a view created on its own raises the fatal error.
    StyleEngine engine(false);
    EXPECT_THROW(engine.restyle(loose, t0), vorn::FatalError);
}

TEST(StyleEngine, TheDefaultThemeComesFirstWhenSwitchedOn)
{
    Tree tree;
    View& field = add(tree.root(), "textbox", {"align_center"});
    View& caret = add(field, "view", {"caret"});
    View& selection = add(field, "view", {"selection"});
    View& loose_caret = add(tree.root(), "view", {"caret"});

    // The default theme applies with no sheets added at all; its caret and selection rules match
    // only inside a textbox, as the loose caret shows.
    StyleEngine themed(true);
    themed.restyle(tree.root(), t0);
    const ComputedStyle& root = tree.root().computed();
    EXPECT_EQ(root.background_color, hex(0xffffffff));
    EXPECT_EQ(root.color, hex(0x000000ff));
    EXPECT_EQ(root.font_size, 14.0f);
    EXPECT_EQ(field.computed().border_width_px, 1.0f);
    EXPECT_EQ(field.computed().border_color, hex(0x000000ff));
    EXPECT_EQ(field.computed().background_color, hex(0xffffffff));
    EXPECT_EQ(field.computed().child_left, Units::stretch(1)) << "centred by .align_center";
    EXPECT_EQ(field.computed().child_right, Units::stretch(1));
    EXPECT_EQ(field.computed().child_top, Units::stretch(1));
    EXPECT_EQ(caret.computed().background_color, hex(0x000000ff));
    EXPECT_EQ(selection.computed().background_color, hex(0x3399ff66));
    EXPECT_EQ(loose_caret.computed().background_color, Color::transparent())
        << "only a text field's caret";

    // A second engine without the default theme restyles the same tree and overwrites every
    // computed style back to the defaults.
    StyleEngine plain(false);
    plain.restyle(tree.root(), t0);
    EXPECT_EQ(tree.root().computed(), ComputedStyle{});
    EXPECT_EQ(field.computed(), ComputedStyle{});
}

// ---- The adapter's sheets on small trees ----------------------------------------------------

TEST(StyleEngine, TheFullThemeStylesTheRootAndWhatInheritsFromIt)
{
    Tree tree;
    // The label sits under generic-ui > view.row, so any rule for a row label must match through
    // two levels of ancestors.
    View& list = add(tree.root(), "generic-ui");
    View& label = add(add(list, "view", {"row"}), "label", {"label"});
    View& version = add(tree.root(), "label");
    // An inline colour outweighs the theme's colour for labels.
    version.edit_style([](StyleProperties& style) { style.color = hex(0x696969ff); });
    View& tick_label = add(add(tree.root(), "peak-meter"), "label", {"ticks__label"});
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);

    const ComputedStyle& root = tree.root().computed();
    // The toolkit's default theme sets a root background too, and this value wins because the
    // adapter's theme sheet is added after it.
    EXPECT_EQ(root.background_color, hex(0xfafafaff)) << "the theme comes after the toolkit's";
    EXPECT_EQ(root.color, hex(0x0a0a0aff));
    // These root values come from the theme sheet, and the label's matching values below are
    // reached by inheritance.
    EXPECT_EQ(root.font_size, 15.0f);
    EXPECT_EQ(root.font_weight, 300);
    EXPECT_EQ(root.font_family, std::vector<std::string>{"Noto Sans"});
    EXPECT_EQ(label.computed().font_weight, 300);
    EXPECT_EQ(label.computed().font_family, std::vector<std::string>{"Noto Sans"});
    EXPECT_EQ(label.computed().color, hex(0x0a0a0aff));
    EXPECT_EQ(label.computed().left, Units::stretch(1));
    EXPECT_EQ(label.computed().top, Units::stretch(1));
    EXPECT_EQ(label.computed().bottom, Units::stretch(1));
    EXPECT_EQ(version.computed().color, hex(0x696969ff)) << "inline style";
    EXPECT_EQ(tick_label.computed().font_size, 11.0f);
    EXPECT_EQ(tick_label.computed().top, Units::px(4));
}

TEST(StyleEngine, TheGenericListKeepsLessSpaceDirectlyInAScrollView)
{
    Tree tree;
    // Three generic lists that differ only in where they sit: outside any scroll view, a direct
    // child of scroll_content, and one level deeper.
    View& loose = add(tree.root(), "generic-ui");
    View& content = add(add(tree.root(), "scrollview"), "scroll_content");
    View& scrolled = add(content, "generic-ui");
    View& nested = add(add(content, "view"), "generic-ui");
    View& row = add(loose, "view", {"row"});
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);

    const auto px = Units::px;
    const struct
    {
        const char* name;
        const View& view;
        // The four paddings around the children, in the order named in the trailing comment.
        std::array<Units, 4> child_space; // left, right, top, bottom
    } rows[] = {
        {"outside a scroll view", loose, {px(10), px(10), px(10), px(10)}},
        {"directly in a scroll view", scrolled, {px(5), px(0), px(5), px(5)}},
        {"deeper in a scroll view", nested, {px(10), px(10), px(10), px(10)}},
    };
    for (const auto& row_case : rows)
    {
        SCOPED_TRACE(row_case.name);
        const ComputedStyle& style = row_case.view.computed();
        EXPECT_EQ(style.child_left, row_case.child_space[0]);
        EXPECT_EQ(style.child_right, row_case.child_space[1]);
        EXPECT_EQ(style.child_top, row_case.child_space[2]);
        EXPECT_EQ(style.child_bottom, row_case.child_space[3]);
        EXPECT_EQ(style.layout_type, LayoutType::Column);
        EXPECT_EQ(style.row_between, px(5));
        EXPECT_EQ(style.col_between, px(5));
        EXPECT_EQ(style.height, Units::automatic());
    }
    // The scroll content itself reserves space on the right, where the list directly inside it has
    // a right padding of 0.
    EXPECT_EQ(content.computed().child_right, px(15));
    EXPECT_EQ(row.computed().layout_type, LayoutType::Row);
    EXPECT_EQ(row.computed().col_between, px(6));
    EXPECT_EQ(row.computed().height, Units::automatic());
}

TEST(StyleEngine, AScrollBarThumbIsStyledOnlyInsideAScrollView)
{
    Tree tree;
    // The same thumb structure appears twice, once inside a scroll view and once not, and both
    // thumbs are hovered so that any hover rules would match.
    View& bar = add(add(tree.root(), "scrollview"), "scrollbar", {"vertical"});
    View& thumb = add(bar, "view", {"thumb"});
    View& loose_thumb = add(add(tree.root(), "scrollbar"), "view", {"thumb"});
    thumb.set_state(PseudoState::Hover, true);
    loose_thumb.set_state(PseudoState::Hover, true);
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);

    EXPECT_EQ(bar.computed().background_color, hex(0xdadadaff));
    EXPECT_EQ(bar.computed().width, Units::px(10));
    EXPECT_EQ(bar.computed().child_top, Units::px(0));
    EXPECT_EQ(thumb.computed().background_color, hex(0x808080ff));
    EXPECT_EQ(thumb.computed().min_width, Units::px(10));
    // A view that no rule matches still inherits the theme's text properties from the root, so the
    // expected loose style is the default with those four fields changed.
    ComputedStyle inherited_only;
    inherited_only.color = hex(0x0a0a0aff);
    inherited_only.font_size = 15.0f;
    inherited_only.font_weight = 300;
    inherited_only.font_family = {"Noto Sans"};
    EXPECT_EQ(loose_thumb.computed(), inherited_only) << "no rule applies outside a scroll view";
}

TEST(StyleEngine, ParameterWidgetsTakeTheWidgetSheetsLook)
{
    Tree tree;
    View& slider = add(tree.root(), "param-slider", {"widget"});
    View& fill = add(slider, "view", {"fill"});
    // A view can carry several classes; the modulation fill must take its own colour over the
    // plain fill's.
    View& modulation = add(slider, "view", {"fill", "fill--modulation"});
    // The value entry is also a textbox with align_center, so its look depends on the widget sheet
    // outweighing the toolkit's text field rules.
    View& entry = add(slider, "textbox", {"value-entry", "align_center"});
    View& caret = add(entry, "view", {"caret"});
    View& selection = add(entry, "view", {"selection"});
    View& button = add(tree.root(), "param-button", {"editor-mode"});
    button.set_state(PseudoState::Checked, true);
    // Two checked buttons that differ only in class, so their different backgrounds come from
    // class rules.
    View& bypass = add(tree.root(), "param-button", {"bypass"});
    bypass.set_state(PseudoState::Checked, true);
    View& analyzer = add(tree.root(), "analyzer");
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);

    const ComputedStyle& bar = slider.computed();
    EXPECT_EQ(bar.width, Units::px(180));
    EXPECT_EQ(bar.height, Units::px(30));
    EXPECT_EQ(bar.border_width_px, 1.0f);
    EXPECT_EQ(bar.border_color, hex(0x0a0a0aff));
    EXPECT_EQ(bar.background_color, Color::transparent());
    EXPECT_EQ(fill.computed().background_color, hex(0xc4c4c4ff));
    EXPECT_EQ(modulation.computed().background_color, hex(0xa4eafc69));
    // Transparent rather than the toolkit's white text field background.
    EXPECT_EQ(entry.computed().background_color, Color::transparent())
        << "the value entry over the toolkit's text field";
    EXPECT_EQ(entry.computed().border_width_px, 0.0f);
    EXPECT_EQ(entry.computed().child_left, Units::stretch(1));
    EXPECT_EQ(entry.computed().child_top, Units::stretch(1));
    EXPECT_EQ(caret.computed().background_color, hex(0x0a0a0aff));
    EXPECT_EQ(selection.computed().background_color, hex(0x0a0a0a30));
    EXPECT_EQ(button.computed().background_color, hex(0xd0d0d0ff));
    EXPECT_EQ(button.computed().height, Units::px(30));
    EXPECT_EQ(button.computed().width, Units::automatic());
    EXPECT_EQ(button.computed().child_left, Units::px(7));
    EXPECT_EQ(button.computed().child_top, Units::stretch(1));
    EXPECT_EQ(bypass.computed().background_color, hex(0xffcfcbff));
    EXPECT_EQ(analyzer.computed().border_color, hex(0x0a0a0aff));
    EXPECT_EQ(analyzer.computed().border_width_px, 1.0f);
    EXPECT_EQ(analyzer.computed().color, hex(0x0a0a0aff));
}

TEST(StyleEngine, AHoveredSliderGlidesToItsHoverColourIn100ms)
{
    Tree tree;
    View& slider = add(tree.root(), "param-slider");
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);
    // The widget sheet gives sliders a background-color transition of 100ms, and it is already
    // part of the computed style before any state change.
    EXPECT_EQ(slider.computed().transitions,
              (std::vector<Transition>{{AnimatedProperty::BackgroundColor, 100ms}}));

    slider.set_state(PseudoState::Hover, true);
    // The hover change is restyled one second after t0; the glide starts at that time point, not
    // at t0.
    const auto start = t0 + 1s;
    engine.restyle(tree.root(), start);
    const Color hover = hex(0x8080801a);
    // Restyle leaves the old value shown and starts the glide; only animate moves it forward.
    EXPECT_EQ(slider.computed().background_color, Color::transparent());
    EXPECT_TRUE(engine.animate(tree.root(), start + 50ms));
    // 50ms of 100ms is halfway, so the shown colour is the even mix of start and target.
    EXPECT_EQ(slider.computed().background_color, mix(Color::transparent(), hover, 0.5f));
    // animate returns false once every glide has reached its end, and the target value is then
    // shown exactly.
    EXPECT_FALSE(engine.animate(tree.root(), start + 100ms));
    EXPECT_EQ(slider.computed().background_color, hover);
    // Finishing the glide does not drop the transition list from the computed style.
    EXPECT_EQ(slider.computed().transitions,
              (std::vector<Transition>{{AnimatedProperty::BackgroundColor, 100ms}}));
}

TEST(StyleEngine, TheResizeHandleBrightensWhenActive)
{
    Tree tree;
    View& handle = add(tree.root(), "resize-handle");
    StyleEngine engine(true);
    add_full_theme(engine);
    engine.restyle(tree.root(), t0);

    const ComputedStyle& style = handle.computed();
    EXPECT_EQ(style.position_type, PositionType::SelfDirected);
    // The handle is positioned by its own offsets, with stretch(1) on left and top and 0 on right
    // and bottom, which places it in the bottom-right corner of its parent.
    EXPECT_EQ(style.z_index, 1337);
    EXPECT_EQ(style.opacity, 0.4f);
    EXPECT_EQ(style.color, hex(0x696969ff));
    EXPECT_EQ(style.width, Units::px(20));
    EXPECT_EQ(style.height, Units::px(20));
    EXPECT_EQ(style.left, Units::stretch(1));
    EXPECT_EQ(style.top, Units::stretch(1));
    EXPECT_EQ(style.right, Units::px(0));
    EXPECT_EQ(style.bottom, Units::px(0));

    // Activation raises the opacity target from 0.4 to 0.8; 0.6 after 50ms is halfway between the
    // two.
    handle.set_state(PseudoState::Active, true);
    engine.restyle(tree.root(), t0 + 1s);
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 1s + 50ms));
    EXPECT_FLOAT_EQ(handle.computed().opacity, 0.6f);
    // A full second later the glide is over, so animate returns false and the end value holds.
    EXPECT_FALSE(engine.animate(tree.root(), t0 + 2s));
    EXPECT_EQ(handle.computed().opacity, 0.8f);
}

// ---- Transitions --------------------------------------------------------------------------

constexpr const char* glide_sheet = R"(
v { background-color: #000000; opacity: 1; transition: background-color 100ms, opacity 200ms; }
v:hover { background-color: #ffffff; opacity: 0; }
)";

TEST(StyleEngine, AViewStyledForTheFirstTimeTakesItsValuesAtOnce)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    view.set_state(PseudoState::Hover, true);
    StyleEngine engine(false);
    add_sheets(engine, {glide_sheet});
    engine.restyle(tree.root(), t0);
    EXPECT_EQ(view.computed().background_color, hex(0xffffffff));
    EXPECT_FALSE(engine.animate(tree.root(), t0));

    // A view added after the first restyle counts as styled for the first time too, even though
    // the engine already knows other views.
    View& later = add(tree.root(), "v");
    engine.restyle(tree.root(), t0 + 1s);
    EXPECT_EQ(later.computed().background_color, hex(0x000000ff)) << "new views too";
    EXPECT_FALSE(engine.animate(tree.root(), t0 + 1s));
}

TEST(StyleEngine, TransitionsGlideLinearlyEachOverItsOwnDuration)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    StyleEngine engine(false);
    add_sheets(engine, {glide_sheet});
    engine.restyle(tree.root(), t0);
    view.set_state(PseudoState::Hover, true);
    // The glide starts at 10ms, so the table's progress is measured from there.
    engine.restyle(tree.root(), t0 + 10ms);

    const Color black = hex(0x000000ff);
    const Color white = hex(0xffffffff);
    const struct
    {
        std::chrono::milliseconds at;
        Color background;
        float opacity;
        bool running;
    } steps[] = {
        {10ms, black, 1.0f, true},
        {35ms, mix(black, white, 0.25f), 0.875f, true},
        {60ms, mix(black, white, 0.5f), 0.75f, true},
        {110ms, white, 0.5f, true},
        {160ms, white, 0.25f, true},
        {210ms, white, 0.0f, false},
        {500ms, white, 0.0f, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(engine.animate(tree.root(), t0 + step.at), step.running);
        EXPECT_EQ(view.computed().background_color, step.background);
        EXPECT_FLOAT_EQ(view.computed().opacity, step.opacity);
    }
}

TEST(StyleEngine, RetargetingMidWayStartsFromTheShownValue)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    StyleEngine engine(false);
    add_sheets(engine, {glide_sheet});
    engine.restyle(tree.root(), t0);
    view.set_state(PseudoState::Hover, true);
    engine.restyle(tree.root(), t0);
    // Animating to 30ms before the next restyle at 50ms checks that a restyle computes the shown
    // value at its own time point, not at the last animate.
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 30ms));

    const Color black = hex(0x000000ff);
    const Color white = hex(0xffffffff);
    view.set_state(PseudoState::Hover, false);
    // The glide toward white started at t0, so at 50ms it is 50/100 = 0.5 of the way; that shown
    // value becomes the start of the new glide back to black.
    engine.restyle(tree.root(), t0 + 50ms);
    const Color turned = mix(black, white, 0.5f);
    EXPECT_EQ(view.computed().background_color, turned) << "the value at the moment of the change";
    // The glide back started at 50ms, so at 100ms it is 50/100 of the way from the turned colour
    // toward black.
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 100ms));
    EXPECT_EQ(view.computed().background_color, mix(turned, black, 0.5f));
    // The background ends at 150ms, but the 200ms opacity glide, retargeted at 50ms, has not, so
    // animate still reports work.
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 150ms)) << "the opacity still glides";
    EXPECT_EQ(view.computed().background_color, black);
}

TEST(StyleEngine, ARestyleForAnotherReasonLeavesARunningGlideAlone)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    View& other = add(tree.root(), "w");
    StyleEngine engine(false);
    add_sheets(engine, {glide_sheet, "w.wide { width: 5px; }"});
    engine.restyle(tree.root(), t0);
    view.set_state(PseudoState::Hover, true);
    engine.restyle(tree.root(), t0);
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 25ms));

    // Restyling at 50ms for a class change on another view must not restart the running glide; at
    // 75ms the background is 75/100 of the way, as if no restyle had happened.
    other.add_class("wide");
    engine.restyle(tree.root(), t0 + 50ms);
    EXPECT_EQ(other.computed().width, Units::px(5));
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 75ms));
    EXPECT_EQ(view.computed().background_color, mix(hex(0x000000ff), hex(0xffffffff), 0.75f));
}

TEST(StyleEngine, TheNewStylesTransitionDecides)
{
    const struct
    {
        const char* name;
        const char* sheet;
        bool glides_in;
        bool glides_out;
    } rows[] = {
        {"transition in the hover rule only",
         "v { color: #000000; } v:hover { color: #ffffff; transition: color 100ms; }", true, false},
        {"transition in the base rule only",
         "v { color: #000000; transition: color 100ms; } v:hover { color: #ffffff; transition: "
         "opacity 100ms; }",
         false, true},
        {"no transition", "v { color: #000000; } v:hover { color: #ffffff; }", false, false},
        {"a transition of 0 ms",
         "v { color: #000000; transition: color 0ms; } v:hover { color: #ffffff; }", false, false},
        {"a transition of another property",
         "v { color: #000000; transition: border-color 100ms; } v:hover { color: #ffffff; }", false,
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tree tree;
        View& view = add(tree.root(), "v");
        StyleEngine engine(false);
        add_sheets(engine, {row.sheet});
        engine.restyle(tree.root(), t0);
        view.set_state(PseudoState::Hover, true);
        engine.restyle(tree.root(), t0 + 1s);
        EXPECT_EQ(engine.animate(tree.root(), t0 + 1s + 50ms), row.glides_in);
        // Halfway through a glide the colour is not yet the target, so the colour being at its
        // target is exactly the opposite of gliding.
        EXPECT_EQ(view.computed().color == hex(0xffffffff), !row.glides_in);
        // Lets any glide finish before the hover state is dropped, so the glide out starts from
        // the settled value.
        static_cast<void>(engine.animate(tree.root(), t0 + 2s));
        view.set_state(PseudoState::Hover, false);
        engine.restyle(tree.root(), t0 + 3s);
        EXPECT_EQ(engine.animate(tree.root(), t0 + 3s + 50ms), row.glides_out);
        EXPECT_EQ(view.computed().color == hex(0x000000ff), !row.glides_out);
    }
}

TEST(StyleEngine, InheritedColourFollowsTheParentsGlide)
{
    Tree tree;
    View& button = add(tree.root(), "button");
    View& label = add(button, "label");
    View& grandchild = add(label, "span");
    View& own = add(button, "label", {"own"});
    StyleEngine engine(false);
    // Only the button has a transition; the label and its child have no colour rule and inherit
    // it, and the .own label sets its own colour.
    add_sheets(engine, {"button { color: #000000; transition: color 100ms; } "
                        "button:hover { color: #ffffff; } .own { color: #ff0000; }"});
    engine.restyle(tree.root(), t0);
    button.set_state(PseudoState::Hover, true);
    engine.restyle(tree.root(), t0);
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 50ms));

    const Color half = mix(hex(0x000000ff), hex(0xffffffff), 0.5f);
    // At 50ms the button is halfway; the inherited colour of each descendant follows the shown
    // value, not the target.
    EXPECT_EQ(button.computed().color, half);
    EXPECT_EQ(label.computed().color, half);
    EXPECT_EQ(grandchild.computed().color, half);
    EXPECT_EQ(own.computed().color, hex(0xff0000ff)) << "a colour of its own does not follow";
    // The descendants reach the end together with the button.
    EXPECT_FALSE(engine.animate(tree.root(), t0 + 100ms));
    EXPECT_EQ(grandchild.computed().color, hex(0xffffffff));
}

TEST(StyleEngine, ViewsThatLeftTheTreeAreForgotten)
{
    Tree tree;
    View& view = add(tree.root(), "v");
    StyleEngine engine(false);
    add_sheets(engine, {glide_sheet});
    engine.restyle(tree.root(), t0);
    view.set_state(PseudoState::Hover, true);
    engine.restyle(tree.root(), t0);
    EXPECT_TRUE(engine.animate(tree.root(), t0 + 10ms));

    // Removing the only view with a running glide must drop the engine's state for it on the next
    // restyle, so animate has nothing left to advance.
    tree.root().remove_children();
    engine.restyle(tree.root(), t0 + 20ms);
    EXPECT_FALSE(engine.animate(tree.root(), t0 + 30ms)) << "its glides went with it";
}

} // namespace

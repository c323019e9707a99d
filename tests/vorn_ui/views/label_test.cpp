/*
 * Tests the label view, which sizes itself by laying out its text. A label measures its text in
 * the face chosen from the computed style's family and weight, at font size times the context's
 * scale factor. It wraps to the available width only when wrapping is turned on. The expected
 * sizes come from text_size, which builds the same TextLayout directly. Changing the text or the
 * wrap flag asks the tree for relayout and redraw only when the value actually changes.
 */
#include "vorn_ui/views/label.hpp"

#include "tests/vorn_ui/support/test_fonts.hpp"
#include "vorn_ui/text/text_layout.hpp"
#include "vorn_ui/tree/measure_context.hpp"
#include "vorn_ui/tree/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::ui::ComputedStyle;
using vorn::ui::Label;
using vorn::ui::MeasureContext;
using vorn::ui::Rect;
using vorn::ui::Size;
using vorn::ui::Tree;
using vorn::ui::Units;
using vorn::ui::test::add_noto_sans;
using vorn::ui::text::FontDatabase;
using vorn::ui::text::TextLayout;

// A computed style holding only the font properties the label reads.
ComputedStyle font(int weight, float size)
{
    ComputedStyle style;
    style.font_family = {"Noto Sans"};
    style.font_weight = weight;
    style.font_size = size;
    return style;
}

class LabelTest : public ::testing::Test
{
protected:
    LabelTest() { add_noto_sans(fonts_); }

    // Expected size from a direct layout in the face picked by weight; wrap is the optional wrap
    // width.
    [[nodiscard]] Size text_size(std::string_view text, int weight, float size_px,
                                 std::optional<float> wrap = std::nullopt) const
    {
        const std::vector<std::string> family = {"Noto Sans"};
        return TextLayout(*fonts_.find(family, weight), text, size_px, wrap).size();
    }

    FontDatabase fonts_;
};

TEST_F(LabelTest, IsALabelElementSizedByItsText)
{
    const Label label("Globals");
    EXPECT_EQ(label.element(), "label");
    EXPECT_EQ(label.kind_style().width, Units::automatic());
    EXPECT_EQ(label.kind_style().height, Units::automatic());
    EXPECT_FALSE(label.wraps());
}

// The font size is scaled before layout: 23 px at scale 1.5 must measure like 34.5 px. The 10 px
// available width has no effect because wrapping is off.
TEST_F(LabelTest, MeasuresInTheComputedFontAtTheScaleFactor)
{
    struct Case
    {
        const char* name;
        int weight;
        float size;
        float scale;
    };
    const std::vector<Case> cases = {
        {"light", 300, 15.0f, 1.0f},
        {"thin", 100, 30.0f, 1.0f},
        {"light at scale 2", 300, 15.0f, 2.0f},
        {"thin at scale 1.5", 100, 23.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        Label label("Quorvantilla");
        label.set_computed(font(c.weight, c.size));
        const auto measured = label.measure_content(MeasureContext{fonts_, c.scale}, 10.0f);
        ASSERT_TRUE(measured.has_value()) << c.name;
        EXPECT_EQ(*measured, text_size("Quorvantilla", c.weight, c.size * c.scale)) << c.name;
    }
    // Thin and Light differ, so the weight picked the face.
    EXPECT_NE(text_size("Quorvantilla", 100, 30.0f), text_size("Quorvantilla", 300, 30.0f));
}

TEST_F(LabelTest, WrapsOnlyWhenAsked)
{
    const std::string text = "If you use this in a project, make sure to bounce things to audio.";
    Label label(text);
    label.set_computed(font(300, 11.0f));
    const MeasureContext context{fonts_, 1.0f};
    // With wrapping off, the 100 px available width is ignored and the text stays on one line.
    EXPECT_EQ(label.measure_content(context, 100.0f), text_size(text, 300, 11.0f));
    label.set_wrap(true);
    const auto wrapped = label.measure_content(context, 100.0f);
    EXPECT_EQ(wrapped, text_size(text, 300, 11.0f, 100.0f));
    EXPECT_LE(wrapped->width, 100.0f);
    // Wrapped to 100 px, this sentence needs more than two lines.
    EXPECT_GT(wrapped->height, text_size(text, 300, 11.0f).height * 2.0f);
}

TEST_F(LabelTest, FollowsTextAndStyleChanges)
{
    Label label("-12 dB");
    label.set_computed(font(300, 15.0f));
    const MeasureContext context{fonts_, 1.0f};
    const auto first = label.measure_content(context, std::nullopt);
    label.set_text("-12.5 dB");
    EXPECT_EQ(label.measure_content(context, std::nullopt), text_size("-12.5 dB", 300, 15.0f));
    label.set_computed(font(300, 20.0f));
    EXPECT_EQ(label.measure_content(context, std::nullopt), text_size("-12.5 dB", 300, 20.0f));
    // Both the text change and the size change must show in the result, not an earlier
    // measurement.
    EXPECT_NE(first, label.measure_content(context, std::nullopt));
}

TEST_F(LabelTest, WithoutFontsMeasuresNothing)
{
    const FontDatabase empty;
    Label label("text");
    label.set_computed(font(300, 15.0f));
    // With no face to find, the measurement is an empty size rather than no value.
    EXPECT_EQ(label.measure_content(MeasureContext{empty, 1.0f}, std::nullopt), Size{});
}

TEST_F(LabelTest, ANewTextAsksForLayoutAndRedrawOnlyWhenItDiffers)
{
    Tree tree;
    auto& label = static_cast<Label&>(tree.root().add_child(std::make_unique<Label>("On")));
    const Rect bounds{10.0f, 10.0f, 30.0f, 20.0f};
    label.set_layout(bounds, bounds);
    // Adding and placing the label marked work, so it is drained first.
    static_cast<void>(tree.take_relayout());
    static_cast<void>(tree.take_restyle());
    static_cast<void>(tree.take_damage());

    // The same text again marks neither relayout nor damage.
    label.set_text("On");
    EXPECT_FALSE(tree.take_relayout());
    EXPECT_TRUE(tree.take_damage().empty());

    label.set_text("Off");
    EXPECT_EQ(label.text(), "Off");
    EXPECT_TRUE(tree.take_relayout());
    // A different text damages the label's bounds and asks for relayout.
    EXPECT_EQ(tree.take_damage(), bounds);

    label.set_wrap(true);
    EXPECT_TRUE(tree.take_relayout());
    // Setting the wrap flag to its current value asks for nothing.
    label.set_wrap(true);
    EXPECT_FALSE(tree.take_relayout());
}

} // namespace

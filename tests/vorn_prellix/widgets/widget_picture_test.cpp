/*
 * Renders sliders and a generic parameter list in a headless editor and compares each picture with
 * a stored golden image. Each test sets its parameter values first, then opens the editor with a
 * build function that lays the widgets out in a padded column. Some tests then feed mouse or
 * keyboard input followed by frames. The comparison of editor.image comes last, so the picture
 * reflects the state after that input.
 */
#include "tests/host/test_plugin/test_plugin.hpp"
#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "tests/vorn_ui/support/golden_image.hpp"
#include "vorn_prellix/widgets/generic_param_list.hpp"
#include "vorn_prellix/widgets/param_slider.hpp"
#include "vorn_ui/views/label.hpp"
#include "vorn_ui/views/stack.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using prellix_test::HeadlessEditor;
using vorn::params::ParameterRef;
using vorn::ui::MouseButton;
using vorn::ui::StyleProperties;
using vorn::ui::Units;
using vorn_prellix::widgets::ParamSlider;
using vorn_prellix::widgets::SliderLook;

// The widgets in a column with 10 px around and between them, on the theme's background.
void column(vorn::ui::Context& context, const std::function<void()>& content)
{
    // child_space gives the 10 px padding around the children, and row_between gives the 10 px gap
    // between them.
    vorn::ui::vstack(context, content)
        .edit_style(
            [](StyleProperties& style)
            {
                style.child_space(Units::px(10.0f));
                style.row_between = Units::px(10.0f);
            });
}

void slider(vorn::ui::Context& context, ParameterRef parameter, SliderLook look)
{
    // set_look acts on the slider that create has just added, so each call yields one slider drawn
    // in the given look.
    ParamSlider::set_look(ParamSlider::create(context, parameter), look, true);
}

TEST(WidgetPicture, ASliderInEachLook)
{
    prellix_test::TestParams params;
    // Mid-range values so each look shows a partial fill. The enum is set through its inner()
    // parameter, where 0.5 picks the middle of its three variants, as in the equal-regions case of
    // the fill-span test.
    static_cast<void>(params.gain.set_unit(0.8f));
    static_cast<void>(params.voices.set_unit(0.3f));
    static_cast<void>(params.mode.inner().set_unit(0.5f));
    static_cast<void>(params.enabled.set_unit(1.0f));
    // 200 wide and 160 tall holds the column of four sliders with its padding.
    HeadlessEditor editor({200, 160});
    editor.open(
        [&](vorn::ui::Context& context)
        {
            column(context,
                   [&]
                   {
                       slider(context, params.gain, SliderLook::CentreFill);
                       slider(context, params.voices, SliderLook::LeftFill);
                       slider(context, params.mode, SliderLook::StepFill);
                       slider(context, params.enabled, SliderLook::StepLabels);
                   });
        });
    EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, "slider_looks"));
}

TEST(WidgetPicture, AHoveredSlider)
{
    prellix_test::TestParams params;
    static_cast<void>(params.gain.set_unit(0.3f));
    HeadlessEditor editor({200, 50});
    editor.open(
        [&](vorn::ui::Context& context)
        { column(context, [&] { slider(context, params.gain, SliderLook::CentreFill); }); });
    // (150, 25) lies over the right half of the only slider in the 200 x 50 editor. The frames
    // after the move come before the comparison, so the golden shows the hovered state.
    editor.move(150.0f, 25.0f);
    editor.frame();
    editor.frame();
    EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, "slider_hovered"));
}

TEST(WidgetPicture, ModulationsLeftwardsAndRightwards)
{
    prellix_test::TestParams params;
    static_cast<void>(params.gain.set_unit(0.6f));
    // Same values as the modulation-span cases: gain runs from 0.6 down to 0.4 and drive from 0.6
    // up to 0.8, so the picture holds one leftward and one rightward modulation span.
    static_cast<void>(params.gain.set_offset(-0.2f));
    static_cast<void>(params.drive.set_unit(0.6f));
    static_cast<void>(params.drive.set_offset(0.2f));
    HeadlessEditor editor({200, 90});
    editor.open(
        [&](vorn::ui::Context& context)
        {
            column(context,
                   [&]
                   {
                       slider(context, params.gain, SliderLook::CentreFill);
                       slider(context, params.drive, SliderLook::LeftFill);
                   });
        });
    EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, "slider_modulation"));
}

// Alt-click, type a value, then Shift+Left: the caret stands before the last character, which is
// selected.
TEST(WidgetPicture, TypingAValue)
{
    prellix_test::TestParams params;
    HeadlessEditor editor({200, 50});
    editor.open([&](vorn::ui::Context& context)
                { column(context, [&] { slider(context, params.time, SliderLook::LeftFill); }); });
    // Alt is held on both the press and the release, at the middle of the only slider.
    editor.press(100.0f, 25.0f, MouseButton::Left, {.alt = true});
    editor.release(100.0f, 25.0f, MouseButton::Left, {.alt = true});
    editor.type("3.25");
    editor.key(vorn::ui::Key::Left, {}, {.shift = true});
    editor.frame();
    // The image is compared only after frames that follow the last key.
    editor.frame();
    EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, "slider_typing"));
}

// The test plug-in's parameters under a heading in the Thin face, everything else in the Light.
TEST(WidgetPicture, AGenericListOfTheTestPluginsParameters)
{
    auto plugin = test_plugin::TestPlugin::create_default();
    // The list's rows follow whatever parameters the test plug-in's own parameter set reports.
    const auto entries = plugin.param_set()->list_params();
    HeadlessEditor editor({400, 400});
    editor.open(
        [&](vorn::ui::Context& context)
        {
            vorn::ui::Label& heading = context.add<vorn::ui::Label>("Vorn Test Plugin");
            heading.edit_style(
                [](StyleProperties& style)
                {
                    // Weight 100 selects the Thin face for the heading; the rows keep the theme's
                    // face.
                    style.font_weight = 100;
                    style.font_size = 23.0f;
                    style.left = Units::px(10.0f);
                    style.top = Units::px(10.0f);
                });
            vorn_prellix::widgets::GenericParamList::create(
                context, entries,
                [](vorn::ui::Context& inner, const ParameterRef& parameter)
                {
                    inner.add<vorn::ui::Label>(parameter.name()).add_class("label");
                    vorn_prellix::widgets::default_param_widget(inner, parameter);
                });
        });
    EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, "generic_list"));
}

} // namespace

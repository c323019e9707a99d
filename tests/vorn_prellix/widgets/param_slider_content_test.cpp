/*
 * Checks what a parameter slider shows for each look: where its value fill and modulation fill
 * lie, which value labels it carries, and when its content is rebuilt. open_slider builds a slider
 * and sets its look inside the editor's open callback, so the first layout already has the chosen
 * look. Positions are checked as fractions of the 178 px content box starting at x = 1, within one
 * pixel. Tests that loop over cases build fresh parameters and a local editor for each case, so no
 * value or layout carries over; the fixture's editor and parameters serve the single-slider tests.
 */
#include "vorn_prellix/widgets/param_slider.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "tests/vorn_prellix/support/tree_search.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace
{

using prellix_test::HeadlessEditor;
using prellix_test::TestParams;
using prellix_test::with_class;
using vorn::params::ParameterRef;
using vorn::ui::View;
using vorn_prellix::widgets::ParamSlider;
using vorn_prellix::widgets::SliderLook;

// The sheets make the slider 180 x 30 with a 1 px border; it sits in the window's top-left corner,
// so its content box spans x = 1..179 (178 px).
constexpr float content_left = 1.0f;
constexpr float content_width = 178.0f;
// The layout places boxes on whole pixels, and percentages of 178 px are not whole.
constexpr float pixel_tolerance = 1.0f;

// A slider given its look right after it was built, as the generic list does.
ParamSlider& open_slider(HeadlessEditor& editor, ParameterRef parameter, SliderLook look,
                         bool equal_regions = true)
{
    ParamSlider* built = nullptr;
    editor.open(
        [&](vorn::ui::Context& context)
        {
            built = &ParamSlider::create(context, parameter);
            ParamSlider::set_look(*built, look, equal_regions);
        });
    return *built;
}

class ParamSliderContent : public ::testing::Test
{
protected:
    // Opens on the fixture's single editor, so each test calls it once.
    ParamSlider& open(ParameterRef parameter, SliderLook look, bool equal_regions = true)
    {
        return open_slider(editor, parameter, look, equal_regions);
    }

    // One refresh, as after the host changed values: ValuesChanged at the next frame.
    void refresh()
    {
        // Polling alone shows nothing: the slider picks up the new values only in the frame that
        // follows, so both steps come before a check.
        editor.poll_after_notification();
        editor.frame();
    }

    // Collects the text of each view with the value class in tree order: one per step for
    // StepLabels, a single one for the other looks.
    static std::vector<std::string> label_texts(View& slider)
    {
        std::vector<std::string> texts;
        for (View* view : with_class(slider, "value"))
        {
            texts.push_back(static_cast<vorn::ui::Label*>(view)->text());
        }
        return texts;
    }

    // The fill views: the value's fill first, then the modulation's.
    static View& fill(View& slider) { return *with_class(slider, "fill").at(0); }
    // at(0) throws when the look built no view of that class, which gtest reports as a failed
    // test.
    static View& modulation(View& slider) { return *with_class(slider, "fill--modulation").at(0); }

    TestParams params;
    HeadlessEditor editor;
};

TEST_F(ParamSliderContent, ShowsTheValueAsAFilledSpanAndAsText)
{
    struct Case
    {
        const char* name;
        std::function<ParameterRef(TestParams&)> parameter;
        float unit;
        SliderLook look;
        bool equal_regions;
        // The fill in fractions of the content width.
        float start;
        float width;
        std::vector<std::string> labels;
        const char* count_class;
    };
    // Further: a bool at 1 fills its right half and at 0 its left; Mode at 0.5 is index 1 of 3 and
    // fills the middle third; Taps at 0.5 is index 2 of 0..4, and without equal regions its span
    // reaches halfway to its neighbours 0.25 and 0.75, so 0.375..0.625, x = 1 + 0.375 x 178 =
    // 67.75 and 44.5 px wide.
    const Case cases[] = {
        {"centre fill above the middle default",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         0.8f,
         SliderLook::CentreFill,
         true,
         0.5f,
         0.3f,
         {"0.8"},
         "value--single"},
        {"centre fill below the middle default",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         0.2f,
         SliderLook::CentreFill,
         true,
         0.2f,
         0.3f,
         {"0.2"},
         "value--single"},
        {"centre fill hides a width below 0.001",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         0.5004f,
         SliderLook::CentreFill,
         true,
         0.5f,
         0.0f,
         {"0.5004"},
         "value--single"},
        {"centre fill with a default off the middle fills from the left",
         [](TestParams& p) -> ParameterRef { return p.drive; },
         0.6f,
         SliderLook::CentreFill,
         true,
         0.0f,
         0.6f,
         {"0.6"},
         "value--single"},
        {"left fill",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         0.8f,
         SliderLook::LeftFill,
         true,
         0.0f,
         0.8f,
         {"0.8"},
         "value--single"},
        {"stepped value text with its unit",
         [](TestParams& p) -> ParameterRef { return p.time; },
         0.2f,
         SliderLook::LeftFill,
         true,
         0.0f,
         0.2f,
         {"2.0 ms"},
         "value--single"},
        {"step labels of a bool, on",
         [](TestParams& p) -> ParameterRef { return p.enabled; },
         1.0f,
         SliderLook::StepLabels,
         true,
         0.5f,
         0.5f,
         {"Off", "On"},
         "value--multiple"},
        {"step labels of a bool, off",
         [](TestParams& p) -> ParameterRef { return p.enabled; },
         0.0f,
         SliderLook::StepLabels,
         true,
         0.0f,
         0.5f,
         {"Off", "On"},
         "value--multiple"},
        {"step labels of a two-variant enum",
         [](TestParams& p) -> ParameterRef { return p.pair; },
         1.0f,
         SliderLook::StepLabels,
         true,
         0.5f,
         0.5f,
         {"Left", "Right"},
         "value--multiple"},
        {"step fill of a three-variant enum",
         [](TestParams& p) -> ParameterRef { return p.mode; },
         0.5f,
         SliderLook::StepFill,
         true,
         1.0f / 3.0f,
         1.0f / 3.0f,
         {"Warm"},
         "value--single"},
        {"step labels without equal regions reach halfway to the neighbours",
         [](TestParams& p) -> ParameterRef { return p.taps; },
         0.5f,
         SliderLook::StepLabels,
         false,
         0.375f,
         0.25f,
         {"0", "1", "2", "3", "4"},
         "value--multiple"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestParams fresh;
        HeadlessEditor local;
        const ParameterRef parameter = c.parameter(fresh);
        // The value is set before the slider is built, so the first layout already shows it
        // without a refresh.
        static_cast<void>(parameter.set_unit(c.unit));
        ParamSlider& slider = open_slider(local, parameter, c.look, c.equal_regions);
        EXPECT_NEAR(fill(slider).bounds().x, content_left + c.start * content_width,
                    pixel_tolerance);
        EXPECT_NEAR(fill(slider).bounds().width, c.width * content_width, pixel_tolerance);
        EXPECT_EQ(label_texts(slider), c.labels);
        // StepLabels counts as value--multiple and the other looks as value--single, one view per
        // label.
        EXPECT_EQ(with_class(slider, c.count_class).size(), c.labels.size());
    }
}

// Gain stands at 0.6 and the offset puts the modulated value at 0.4 or 0.8; the span runs between
// 0.6 and that value, so both cases are 0.2 wide, on either side of 0.6.
TEST_F(ParamSliderContent, AModulationIsDrawnFromTheUnmodulatedValueEitherWay)
{
    struct Case
    {
        const char* name;
        float offset;
        bool shown;
        float start;
        float width;
    };
    const Case cases[] = {
        {"lowered: leftwards", -0.2f, true, 0.4f, 0.2f},
        {"raised: rightwards", 0.2f, true, 0.6f, 0.2f},
        {"none: hidden", 0.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestParams fresh;
        HeadlessEditor local;
        static_cast<void>(fresh.gain.set_unit(0.6f));
        static_cast<void>(fresh.gain.set_offset(c.offset));
        ParamSlider& slider = open_slider(local, fresh.gain, SliderLook::CentreFill);
        View& span = modulation(slider);
        // With no offset the span is hidden rather than drawn zero wide, so its bounds are not
        // checked.
        EXPECT_EQ(span.computed().display == vorn::ui::Display::Shown, c.shown);
        if (c.shown)
        {
            EXPECT_NEAR(span.bounds().x, content_left + c.start * content_width, pixel_tolerance);
            EXPECT_NEAR(span.bounds().width, c.width * content_width, pixel_tolerance);
        }
    }
}

TEST_F(ParamSliderContent, TheStepLooksNeverShowAModulation)
{
    static_cast<void>(params.mode.inner().set_offset(0.5f));
    ParamSlider& slider = open(params.mode, SliderLook::StepFill);
    // An offset of 0.5 on Mode would move it a whole step, yet the StepFill look keeps the
    // modulation view hidden.
    EXPECT_EQ(modulation(slider).computed().display, vorn::ui::Display::None);
}

TEST_F(ParamSliderContent, FollowsTheParameterAtTheNextRefresh)
{
    ParamSlider& slider = open(params.gain, SliderLook::LeftFill);
    static_cast<void>(params.gain.set_unit(0.25f));
    static_cast<void>(params.gain.set_offset(0.25f));
    // A frame alone does not pick up values changed outside the editor: the label still reads the
    // 0.5 it had when opened.
    editor.frame();
    EXPECT_EQ(label_texts(slider), std::vector<std::string>{"0.5"});
    refresh();
    EXPECT_EQ(label_texts(slider), std::vector<std::string>{"0.25"});
    // After the refresh the label and the fill width follow 0.25, and the 0.25 offset now shows
    // the modulation.
    EXPECT_NEAR(fill(slider).bounds().width, 0.25f * content_width, pixel_tolerance);
    EXPECT_EQ(modulation(slider).computed().display, vorn::ui::Display::Shown);
}

// The fill's id reveals a rebuild: rebuilt content has a new fill view with a new id, unchanged
// content keeps the old one. The steps run in order on one slider, each starting from the look the
// previous step left.
TEST_F(ParamSliderContent, TheContentIsBuiltAnewOnlyWhenTheLookChanges)
{
    ParamSlider& slider = open(params.mode, SliderLook::CentreFill, false);
    const auto fill_id = [&] { return fill(slider).id(); };
    struct Step
    {
        const char* name;
        SliderLook look;
        bool equal_regions;
        bool rebuilt;
    };
    const Step steps[] = {
        {"equal regions mean nothing to a centre fill", SliderLook::CentreFill, true, false},
        {"another look", SliderLook::StepFill, true, true},
        {"the same look", SliderLook::StepFill, true, false},
        {"a step look with other regions", SliderLook::StepFill, false, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const vorn::ui::ViewId before = fill_id();
        // set_look returns the view it was given.
        EXPECT_EQ(&ParamSlider::set_look(slider, step.look, step.equal_regions), &slider);
        refresh();
        // A centre fill ignores equal_regions, so changing it keeps the content; a step look
        // rebuilds when equal_regions changes even though the look stays the same.
        EXPECT_EQ(fill_id() != before, step.rebuilt);
        // The new look and regions are stored even when nothing is rebuilt.
        EXPECT_EQ(slider.look(), step.look);
        EXPECT_EQ(slider.equal_regions(), step.equal_regions);
    }
}

// set_look on a view that is not a ParamSlider returns that view and adds no children to it.
TEST_F(ParamSliderContent, SetLookOnAnotherViewChangesNothing)
{
    View* other = nullptr;
    editor.open([&](vorn::ui::Context& context) { other = &context.add<View>("view"); });
    EXPECT_EQ(&ParamSlider::set_look(*other, SliderLook::StepLabels, true), other);
    EXPECT_TRUE(other->children().empty());
}

TEST_F(ParamSliderContent, OnlyTheSliderTakesTheHover)
{
    ParamSlider& slider = open(params.enabled, SliderLook::StepLabels);
    // (150, 15) lies over the slider's right half, where its On label sits; the hover still lands
    // on the slider because its fill and value views are not hoverable.
    editor.move(150.0f, 15.0f);
    EXPECT_TRUE(slider.has_state(vorn::ui::PseudoState::Hover));
    for (const char* name : {"fill", "value"})
    {
        for (View* view : with_class(slider, name))
        {
            EXPECT_FALSE(view->hoverable()) << name;
        }
    }
}

} // namespace

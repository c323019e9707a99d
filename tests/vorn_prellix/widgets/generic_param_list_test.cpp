/*
 * Checks the list that builds one row per parameter of a group, and the widget
 * default_param_widget picks for each kind of parameter. Rows come from labelled_row, which adds
 * the label first, so row_names can read each row's name from its first child. The tests cover
 * which parameters get a row, which slider look each kind gets, the rows built for the test
 * plug-in's parameters, and how the widget sheet lays the rows out under each theme choice.
 */
#include "vorn_prellix/widgets/generic_param_list.hpp"

#include "params/parameter_flags.hpp"
#include "tests/host/test_plugin/test_plugin.hpp"
#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "tests/vorn_prellix/support/tree_search.hpp"
#include "vorn_prellix/widgets/param_slider.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using prellix_test::HeadlessEditor;
using vorn::params::ParameterFlags;
using vorn::params::ParameterRef;
using vorn_prellix::editor::ThemeChoice;
using vorn_prellix::widgets::default_param_widget;
using vorn_prellix::widgets::GenericParamList;
using vorn_prellix::widgets::ParamSlider;
using vorn_prellix::widgets::SliderLook;

using vorn::params::BoolParameter;
using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

// A label with the parameter's name, then its default widget, as a plug-in's row builder does.
void labelled_row(vorn::ui::Context& context, const ParameterRef& parameter)
{
    context.add<vorn::ui::Label>(parameter.name()).add_class("label");
    default_param_widget(context, parameter);
}

// Relies on each row's first child being a Label, which labelled_row ensures by adding the label
// before the widget.
std::vector<std::string> row_names(vorn::ui::View& list)
{
    std::vector<std::string> names;
    for (const auto& row : list.children())
    {
        EXPECT_TRUE(row->has_class("row"));
        names.push_back(static_cast<vorn::ui::Label&>(*row->children().at(0)).text());
    }
    return names;
}

// Only OMIT_FROM_AUTO_EDITOR drops a row: in the last case B carries it alongside
// NO_HOST_AUTOMATION and is dropped, while A and C keep their rows with other flags.
TEST(GenericParamList, OneRowPerParameterInTheGroupsOrderLeavingOutTheOmitted)
{
    const std::uint32_t omit = ParameterFlags::OMIT_FROM_AUTO_EDITOR;
    struct Case
    {
        const char* name;
        std::uint32_t a_flags;
        std::uint32_t b_flags;
        std::uint32_t c_flags;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no flags", 0, 0, 0, {"A", "B", "C"}},
        {"all omitted", omit, omit, omit, {}},
        {"the middle one omitted", 0, omit, 0, {"A", "C"}},
        {"other flags keep a row",
         ParameterFlags::HIDDEN_FROM_HOST,
         ParameterFlags::NO_HOST_AUTOMATION | omit,
         ParameterFlags::ACTS_AS_BYPASS,
         {"A", "C"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FloatParameter a = FloatParameter("A", 0.5f, FloatValueRange::proportional(0.0f, 1.0f))
                               .with_flags(c.a_flags);
        BoolParameter b = BoolParameter("B", false).with_flags(c.b_flags);
        FloatParameter cc = FloatParameter("C", 0.5f, FloatValueRange::proportional(0.0f, 1.0f))
                                .with_flags(c.c_flags);
        // The rows follow this vector's order.
        const std::vector<vorn::ParameterEntry> group = {{"a", a, ""}, {"b", b, ""}, {"c", cc, ""}};
        HeadlessEditor editor;
        GenericParamList* list = nullptr;
        editor.open([&](vorn::ui::Context& context)
                    { list = &GenericParamList::create(context, group, labelled_row); });
        EXPECT_EQ(list->element(), "generic-ui");
        EXPECT_EQ(row_names(*list), c.rows);
    }
}

// The cases map kinds to looks: a continuous float, stepped or not, gets CentreFill; a bool, a
// two-variant enum and an int of 0..1 get StepLabels; three values (a three-variant enum, an int
// of 5..7) get StepFill; more (a five-variant enum, an int of 0..10) get LeftFill.
TEST(GenericParamList, TheDefaultWidgetsLookFollowsTheStepCount)
{
    using vorn::params::IntParameter;
    using vorn::params::IntValueRange;
    prellix_test::TestParams params;
    IntParameter one_step{"One step", 0, IntValueRange::proportional(0, 1)};
    IntParameter two_steps{"Two steps", 0, IntValueRange::proportional(5, 7)};
    struct Case
    {
        ParameterRef parameter;
        SliderLook look;
        std::size_t labels;
    };
    const Case cases[] = {
        {params.gain, SliderLook::CentreFill, 1}, {params.enabled, SliderLook::StepLabels, 2},
        {params.pair, SliderLook::StepLabels, 2}, {params.mode, SliderLook::StepFill, 1},
        {params.shape, SliderLook::LeftFill, 1},  {one_step, SliderLook::StepLabels, 2},
        {two_steps, SliderLook::StepFill, 1},     {params.voices, SliderLook::LeftFill, 1},
        {params.time, SliderLook::CentreFill, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parameter.name());
        HeadlessEditor editor;
        vorn::ui::View* widget = nullptr;
        editor.open([&](vorn::ui::Context& context)
                    { widget = &default_param_widget(context, c.parameter); });
        auto* slider = dynamic_cast<ParamSlider*>(widget);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->control().parameter(), c.parameter);
        EXPECT_EQ(slider->look(), c.look);
        // In every case here the default widget asks for equal regions and carries the widget
        // class, whatever its look.
        EXPECT_TRUE(slider->equal_regions());
        EXPECT_TRUE(slider->has_class("widget"));
        // StepLabels shows one value label per step, two here; the other looks show a single
        // label.
        EXPECT_EQ(prellix_test::with_class(*slider, "value").size(), c.labels);
    }
}

TEST(GenericParamList, ListsTheTestPluginsParameters)
{
    auto plugin = test_plugin::TestPlugin::create_default();
    const auto entries = plugin.param_set()->list_params();
    HeadlessEditor editor({400, 420});
    GenericParamList* list = nullptr;
    editor.open([&](vorn::ui::Context& context)
                { list = &GenericParamList::create(context, entries, labelled_row); });
    // The rows come in the order list_params returns.
    EXPECT_EQ(row_names(*list), (std::vector<std::string>{"Gain", "Secret", "Frozen", "Mode",
                                                          "Steps", "Enabled", "Cutoff", "Shape"}));
}

// The widget sheet's list and row rules: 10 px around the rows, 5 px between them, 6 px between a
// row's label and its slider, the label pushed right against the slider; without the sheets the
// rows stack without space and the sliders stretch.
TEST(GenericParamList, IsLaidOutByTheWidgetSheetOnlyWithTheFullTheme)
{
    // With the full theme in the 400 px window, 10 px of padding puts the slider's right edge at
    // 390, so a 180 px slider starts at 210; the second row starts at 10 + 30 + 5 = 45, the first
    // row's top, its height and the gap.
    struct Case
    {
        ThemeChoice theme;
        vorn::ui::Rect second_slider;
        float second_row_y;
    };
    const Case cases[] = {
        {ThemeChoice::FullTheme, {210, 45, 180, 30}, 45},
        {ThemeChoice::ToolkitTheme, {0, 0, 0, 0}, 0},
        {ThemeChoice::NoTheme, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.theme));
        prellix_test::TestParams params;
        const std::vector<vorn::ParameterEntry> group = {{"gain", params.gain, ""},
                                                         {"mode", params.mode, ""}};
        HeadlessEditor editor({400, 200}, c.theme);
        GenericParamList* list = nullptr;
        editor.open([&](vorn::ui::Context& context)
                    { list = &GenericParamList::create(context, group, labelled_row); });
        const vorn::ui::View& second_row = *list->children().at(1);
        const vorn::ui::View& slider = *second_row.children().at(1);
        // The other two themes lack the widget sheet, so only its absence is checked: no 180 px
        // width, no border and no spacing on the list.
        if (c.theme == ThemeChoice::FullTheme)
        {
            EXPECT_EQ(slider.bounds(), c.second_slider);
            EXPECT_EQ(second_row.bounds().y, c.second_row_y);
            const vorn::ui::View& label = *second_row.children().at(0);
            // The label ends 6 px left of the slider, so the sheet pushes it against the slider
            // rather than leaving it at the row's left edge.
            EXPECT_EQ(label.bounds().right() + 6.0f, slider.bounds().x);
        }
        else
        {
            EXPECT_NE(slider.bounds().width, 180.0f);
            EXPECT_EQ(slider.computed().border_width_px, 0.0f);
            EXPECT_EQ(list->computed().child_left, vorn::ui::Units::px(0.0f));
            EXPECT_EQ(list->computed().row_between, vorn::ui::Units::px(0.0f));
        }
    }
}

} // namespace

/*
 * Builds the editor's view tree from the shared Data: a horizontal stack holding the main column
 * and, while the layout mode is AnalyzerVisible, the analyzer view, then a corner resize handle.
 * The main column stacks the top bar (mode button, clickable title, version) over two rows of two
 * parameter columns. Each column is a heading above a generic list whose rows come from the row
 * builders defined here. Fonts and the stylesheet are registered before any view is added, and a
 * copy of Data is attached to the root as its model.
 */
#include "editor/quorvantilla_editor.hpp"

#include "editor/analyzer/analyzer_view.hpp"
#include "editor/mode_toggle_button.hpp"
#include "editor/open_url.hpp"
#include "quorvantilla.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_log/logger.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/embedded_fonts.hpp"
#include "vorn_prellix/widgets/corner_resizer.hpp"
#include "vorn_prellix/widgets/generic_param_list.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/views/label.hpp"
#include "vorn_ui/views/stack.hpp"

#include <string>

namespace quorvantilla
{
namespace
{

using vorn::ui::Context;
using vorn::ui::Label;
using vorn::ui::StyleProperties;
using vorn::ui::Units;
using vorn::ui::View;

constexpr const char* log_target = "quorvantilla::editor";

// Gives the element named "analyzer" a 1 px near-black border and near-black text colour.
constexpr std::string_view editor_sheet = R"css(analyzer {
    border-color: #0a0a0a;
    border-width: 1px;
    color: #0a0a0a;
}
)css";

// The thinnest standard CSS weight, used for the 30 px title and the 23 px column headings.
constexpr int thin_weight = 100;

// The plug-in's name: a press on it opens the plug-in's web page.
class TitleLabel final : public Label
{
public:
    TitleLabel() : Label(std::string(Quorvantilla::NAME)) {}

    // Any mouse press opens the page, whatever its button. Unlike the mode button, this does not
    // mark the event handled.
    void event(Context&, vorn::ui::Event& event) override
    {
        if (vorn::ui::window_event_as<vorn::ui::MousePress>(event) != nullptr)
        {
            // A failure to open the page is ignored.
            static_cast<void>(open_url(std::string(Quorvantilla::URL)));
        }
    }
};

void thin_text(View& view, float size)
{
    view.edit_style(
        [size](StyleProperties& style)
        {
            style.font_family = std::vector<std::string>{"Noto Sans"};
            style.font_weight = thin_weight;
            style.font_size = size;
        });
}

// The bar is a row holding the mode button and the title group. Its stretching space between
// children fills the width left between them.
void top_bar(Context& context, const Data& data)
{
    View& bar =
        vorn::ui::hstack(context,
                         [&]
                         {
                             ModeToggleButton::create(context, data.editor_mode, "Show analyzer")
                                 .edit_style(
                                     [](StyleProperties& style)
                                     {
                                         style.top = Units::px(2.0f);
                                         style.left = Units::px(2.0f);
                                     });
                             // The title group sizes to its contents, so the stretching gap in the
                             // bar takes the rest of the width.
                             View& title = vorn::ui::hstack(
                                 context,
                                 [&]
                                 {
                                     thin_text(context.add<TitleLabel>(), 30.0f);
                                     context.add<Label>(std::string(Quorvantilla::VERSION))
                                         .edit_style(
                                             [](StyleProperties& style)
                                             {
                                                 style.color =
                                                     vorn::ui::Color::rgba8(0x69, 0x69, 0x69);
                                                 // A stretching top space with 4 px below sets the
                                                 // smaller version label at the group's bottom,
                                                 // beside the larger title.
                                                 style.top = Units::stretch(1.0f);
                                                 style.bottom = Units::px(4.0f);
                                                 style.left = Units::px(2.0f);
                                             });
                                 });
                             title.edit_style(
                                 [](StyleProperties& style)
                                 {
                                     style.width = Units::automatic();
                                     style.height = Units::automatic();
                                 });
                         });
    bar.edit_style(
        [](StyleProperties& style)
        {
            style.height = Units::px(30.0f);
            style.left = Units::px(10.0f);
            style.right = Units::px(17.0f);
            style.top = Units::px(10.0f);
            style.bottom = Units::px(8.0f);
            style.col_between = Units::stretch(1.0f);
        });
}

// Each column is 330 px wide, so two side by side fill 660 of the main column's 680 px. Only the
// Threshold column passes with_warning, which adds the wrapped warning_text under its list.
void column(Context& context, std::string_view title,
            const std::vector<vorn::ParameterEntry>& group,
            const vorn_prellix::widgets::RowBuilder& row_builder, bool with_warning)
{
    View& view = vorn::ui::vstack(
        context,
        [&]
        {
            Label& heading = context.add<Label>(std::string(title));
            thin_text(heading, 23.0f);
            heading.edit_style(
                [](StyleProperties& style)
                {
                    style.left = Units::stretch(1.0f);
                    style.right = Units::px(7.0f);
                    // The negative bottom space pulls the list 10 px up under the heading.
                    style.bottom = Units::px(-10.0f);
                });
            vorn_prellix::widgets::GenericParamList::create(context, group, row_builder);
            if (with_warning)
            {
                // Wrapping and a stretching width keep the long warning inside the 330 px column.
                Label& warning = context.add<Label>(std::string(warning_text));
                warning.set_wrap(true);
                warning.edit_style(
                    [](StyleProperties& style)
                    {
                        style.font_size = 11.0f;
                        style.left = Units::px(15.0f);
                        style.right = Units::px(8.0f);
                        style.width = Units::stretch(1.0f);
                    });
            }
        });
    view.edit_style(
        [](StyleProperties& style)
        {
            style.width = Units::px(330.0f);
            style.height = Units::automatic();
        });
}

// A row of two columns, as wide and high as they are.
void column_row(Context& context, const std::function<void()>& columns)
{
    // With automatic width and height the row shrinks to its two columns. The main column's
    // stretching child_left and child_right then centre it.
    vorn::ui::hstack(context, columns)
        .edit_style(
            [](StyleProperties& style)
            {
                style.width = Units::automatic();
                style.height = Units::automatic();
            });
}

void main_column(Context& context, const Data& data)
{
    QuorvantillaParamSet& params = *data.params;
    // These lists are read before the stacks are built. Every name in them must start with
    // "Upwards " or "Downwards ", because prefix_row_builder rejects any other name.
    const auto upwards = params.compressors.upwards->list_params();
    const auto downwards = params.compressors.downwards->list_params();
    vorn::ui::vstack(context,
                     [&]
                     {
                         top_bar(context, data);
                         column_row(context,
                                    [&]
                                    {
                                        column(context, "Globals", params.global.list_params(),
                                               plain_row_builder, false);
                                        column(context, "Threshold", params.threshold.list_params(),
                                               plain_row_builder, true);
                                    });
                         column_row(context,
                                    [&]
                                    {
                                        // The lambda adapts the three-argument prefix_row_builder
                                        // to the two-argument RowBuilder. For a name "Upwards X",
                                        // the row's label reads "X".
                                        column(
                                            context, "Upwards", upwards,
                                            [](Context& inner, const vorn::params::ParameterRef& p)
                                            { prefix_row_builder(inner, p, "Upwards "); },
                                            false);
                                        column(
                                            context, "Downwards", downwards,
                                            [](Context& inner, const vorn::params::ParameterRef& p)
                                            { prefix_row_builder(inner, p, "Downwards "); },
                                            false);
                                    });
                     })
        .edit_style(
            [](StyleProperties& style)
            {
                // 680 px is the collapsed layout's width, so the main column alone fills that
                // window. AnalyzerVisible doubles the width to 1360 px, leaving the other half for
                // the analyzer.
                style.width = Units::px(680.0f);
                style.row_between = Units::px(10.0f);
                style.child_left = Units::stretch(1.0f);
                style.child_right = Units::stretch(1.0f);
            });
}

// Each row is a label with class "label", followed by the parameter's default widget, in that
// order.
void row_with_label(Context& context, const vorn::params::ParameterRef& parameter, std::string text)
{
    context.add<Label>(std::move(text)).add_class("label");
    vorn_prellix::widgets::default_param_widget(context, parameter);
}

} // namespace

void plain_row_builder(Context& context, const vorn::params::ParameterRef& parameter)
{
    row_with_label(context, parameter, parameter.name());
}

// The substring drops exactly the prefix's length. "Downwards " is 10 characters, so "Downwards X"
// becomes "X".
void prefix_row_builder(Context& context, const vorn::params::ParameterRef& parameter,
                        std::string_view prefix)
{
    const std::string& name = parameter.name();
    if (!name.starts_with(prefix))
    {
        // A missing prefix goes to vorn::fatal instead of producing a label from a wrong cut.
        vorn::fatal("Expected parameter name prefix, this is a bug");
    }
    row_with_label(context, parameter, name.substr(prefix.size()));
}

void editor_build(Context& context, const Data& data)
{
    // Fonts and the stylesheet are set up before the views that use them are added.
    vorn_prellix::editor::register_light_font(context);
    vorn_prellix::editor::register_thin_font(context);
    // add_stylesheet returns a message on failure. The failure is logged and building goes on
    // without those rules.
    if (const auto error = context.add_stylesheet(editor_sheet))
    {
        VORN_LOG_ERROR(log_target, "Failed to load stylesheet: " + *error);
    }
    // The root owns a copy of Data. The copy holds the same pointers, so the model and the
    // captures below share one mode atomic and one spectrum buffer.
    context.add_model(context.root(), std::make_unique<Data>(data));
    vorn::ui::hstack(context,
                     [&]
                     {
                         main_column(context, data);
                         // The closure receives the mode read through the lens. For any mode but
                         // AnalyzerVisible it adds nothing, and the stack shows only the main
                         // column. It captures the spectrum and rate pointers by value, so the
                         // view it creates shares them.
                         context.binding<LayoutMode>(
                             vorn::ui::Lens<LayoutMode>{"Data:editor_mode",
                                                        [mode = data.editor_mode]
                                                        { return mode->load(); }},
                             [spectrum = data.spectrum, rate = data.rate_hz](Context& inner,
                                                                             const LayoutMode& mode)
                             {
                                 if (mode != LayoutMode::AnalyzerVisible)
                                 {
                                     return;
                                 }
                                 // With 2 px on the left and 12 px on the other sides, the
                                 // analyzer sits in the space beside the main column.
                                 AnalyzerView::create(inner, spectrum, rate)
                                     .edit_style(
                                         [](StyleProperties& style)
                                         {
                                             style.left = Units::px(2.0f);
                                             style.right = Units::px(12.0f);
                                             style.top = Units::px(12.0f);
                                             style.bottom = Units::px(12.0f);
                                         });
                             });
                     });
    // The handle is added last, outside the horizontal stack.
    vorn_prellix::widgets::CornerResizer::create(context);
}

} // namespace quorvantilla

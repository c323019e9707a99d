/*
 * Tests the headless editor built by EditorFixture. Helpers walk the view tree to find views by
 * element name or by class. press sends a left-button down and up at a point. The tests cover the
 * wide initial layout, the row labels and the single wrapping warning, and the fatal error for a
 * compressor parameter without its prefix. They also cover the mode button's collapse, which
 * depends on whether the host accepts the resize, and double clicks. The last test checks that a
 * second frame with nothing new draws an empty area.
 */
#include "editor_fixture.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_ui/events/raw_input.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using quorvantilla::LayoutMode;
using quorvantilla_test::EditorFixture;
using vorn::ui::PointerButtonInput;
using vorn::ui::View;

// Every view under `root` in tree order.
void walk(View& root, const std::function<void(View&)>& visit)
{
    // Pre-order: a view is visited before its children, so results come in tree order.
    visit(root);
    for (const auto& child : root.children())
    {
        walk(*child, visit);
    }
}

std::vector<View*> elements(View& root, std::string_view element)
{
    std::vector<View*> found;
    walk(root,
         [&](View& view)
         {
             if (view.element() == element)
             {
                 found.push_back(&view);
             }
         });
    return found;
}

// The texts of the labels of class "label" (the parameter names of the rows).
std::vector<std::string> row_names(View& root)
{
    std::vector<std::string> names;
    walk(root,
         [&](View& view)
         {
             if (view.has_class("label"))
             {
                 // Assumes that every view carrying the "label" class is a Label.
                 names.push_back(static_cast<vorn::ui::Label&>(view).text());
             }
         });
    return names;
}

// Down and up at the same point and time, so each press is one complete click. Different time_ms
// values let tests space clicks apart.
void press(EditorFixture& editor, float x, float y, std::uint32_t time_ms = 1000)
{
    editor.context->handle_input(
        PointerButtonInput{true, vorn::ui::MouseButton::Left, x, y, time_ms, {}});
    editor.context->handle_input(
        PointerButtonInput{false, vorn::ui::MouseButton::Left, x, y, time_ms, {}});
}

View& mode_button(EditorFixture& editor)
{
    // Takes the first "param-button" in tree order as the mode button. at(0) throws if there is
    // none.
    return *elements(editor.context->root(), "param-button").at(0);
}

TEST(QuorvantillaEditor, AFreshInstanceOpensWideWithTheAnalyzerAndTheButtonChecked)
{
    EditorFixture editor;
    editor.open();
    static_cast<void>(editor.frame());
    // 1360 wide is the collapsed width of 680 doubled by the analyzer.
    EXPECT_EQ(editor.context->window_size(), (vorn::ui::Size{1360, 530}));
    EXPECT_EQ(elements(editor.context->root(), "analyzer").size(), 1u);
    EXPECT_TRUE(mode_button(editor).has_state(vorn::ui::PseudoState::Checked));
    EXPECT_EQ(elements(editor.context->root(), "resize-handle").size(), 1u);
}

TEST(QuorvantillaEditor, RowsShowTheNamesTheCompressorColumnsWithoutTheirPrefix)
{
    EditorFixture editor;
    editor.open();
    const std::vector<std::string> names = row_names(editor.context->root());
    // Rows 0 to 5 are the globals and rows 6 to 11 the threshold rows, from "Global Threshold" on.
    // From row 12 come two compressor columns of four rows each.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "Output Gain") << "Globals show the full names";
    EXPECT_EQ(names[6], "Global Threshold") << "and so does Threshold";
    const std::vector<std::string> compressors(names.begin() + 12, names.end());
    EXPECT_EQ(compressors,
              (std::vector<std::string>{"Offset", "Ratio", "Hi-Freq Rolloff", "Knee", "Offset",
                                        "Ratio", "Hi-Freq Rolloff", "Knee"}));
    int warnings = 0;
    walk(editor.context->root(),
         [&](View& view)
         {
             if (auto* label = dynamic_cast<vorn::ui::Label*>(&view);
                 label != nullptr && label->text() == quorvantilla::warning_text)
             {
                 ++warnings;
                 EXPECT_TRUE(label->wraps());
             }
         });
    EXPECT_EQ(warnings, 1);
}

TEST(QuorvantillaEditor, ACompressorParameterWithoutItsPrefixIsABug)
{
    EditorFixture editor;
    editor.open();
    auto& output = editor.plugin.params()->global.output;
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees a FatalError.
    EXPECT_THROW(
        {
            try
            {
                quorvantilla::prefix_row_builder(*editor.context, output, "Upwards ");
            }
            catch (const vorn::FatalError& error)
            {
                EXPECT_NE(
                    std::string(error.what()).find("Expected parameter name prefix, this is a bug"),
                    std::string::npos);
                throw;
            }
        },
        vorn::FatalError);
}

TEST(QuorvantillaEditor, TheModeButtonCollapsesTheEditorWithTheHostsAgreement)
{
    EditorFixture editor;
    editor.open();
    static_cast<void>(editor.frame());
    const vorn::ui::Rect button = mode_button(editor).bounds();
    press(editor, button.x + 10, button.y + 10);
    static_cast<void>(editor.frame());
    EXPECT_EQ(editor.plugin.params()->editor_mode->load(), LayoutMode::Collapsed);
    // The mode changes only after one recorded resize request that the host accepted. The window
    // then shrinks to 680 × 530 and the analyzer view is removed.
    EXPECT_EQ(editor.editor_context->calls, (std::vector<std::string>{"resize"}));
    EXPECT_EQ(editor.context->window_size(), (vorn::ui::Size{680, 530}));
    EXPECT_TRUE(elements(editor.context->root(), "analyzer").empty());
    EXPECT_FALSE(mode_button(editor).has_state(vorn::ui::PseudoState::Checked));
}

TEST(QuorvantillaEditor, ARefusedResizeKeepsTheWindowAndTheMode)
{
    EditorFixture editor;
    // The recording context refuses the resize. The request is still made, but the mode, window
    // size, scale and analyzer must stay as they were.
    editor.editor_context->resize_answer = false;
    editor.open();
    static_cast<void>(editor.frame());
    const vorn::ui::Rect button = mode_button(editor).bounds();
    press(editor, button.x + 10, button.y + 10);
    static_cast<void>(editor.frame());
    EXPECT_EQ(editor.editor_context->calls, (std::vector<std::string>{"resize"}));
    EXPECT_EQ(editor.plugin.params()->editor_mode->load(), LayoutMode::AnalyzerVisible);
    EXPECT_EQ(editor.context->window_size(), (vorn::ui::Size{1360, 530}));
    EXPECT_EQ(editor.plugin.params()->editor_state->scale(), 1.0);
    EXPECT_EQ(elements(editor.context->root(), "analyzer").size(), 1u);
    EXPECT_TRUE(mode_button(editor).has_state(vorn::ui::PseudoState::Checked));
}

TEST(QuorvantillaEditor, ADoubleClickFlipsTheModeOncePerClick)
{
    EditorFixture editor;
    editor.open();
    static_cast<void>(editor.frame());
    const vorn::ui::Rect button = mode_button(editor).bounds();
    press(editor, button.x + 10, button.y + 10, 1000);
    // A second click 200 ms later still counts as its own click. Two flips bring the mode back,
    // with one resize request each.
    press(editor, button.x + 10, button.y + 10, 1200);
    static_cast<void>(editor.frame());
    EXPECT_EQ(editor.plugin.params()->editor_mode->load(), LayoutMode::AnalyzerVisible);
    EXPECT_EQ(editor.editor_context->calls, (std::vector<std::string>{"resize", "resize"}));
}

TEST(QuorvantillaEditor, AFrameWithoutANewSnapshotDrawsNothing)
{
    EditorFixture editor;
    editor.open();
    // The first frame draws a nonempty area. The next frame, with nothing new to show, draws an
    // empty one.
    EXPECT_FALSE(editor.frame().empty());
    EXPECT_TRUE(editor.frame().empty());
}

} // namespace

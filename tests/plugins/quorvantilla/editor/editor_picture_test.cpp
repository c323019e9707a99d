/*
 * Renders the whole editor in each layout mode at scale 1 and compares the image with a stored
 * golden picture. The mode is stored before open, so the editor is built directly in that layout.
 */
#include "editor_fixture.hpp"

#include "tests/vorn_ui/support/golden_image.hpp"

#include <gtest/gtest.h>

namespace
{

using quorvantilla::LayoutMode;
using quorvantilla_test::EditorFixture;

TEST(QuorvantillaEditorPicture, BothLayoutsAtScaleOne)
{
    struct Case
    {
        LayoutMode mode;
        const char* golden;
    };
    const Case cases[] = {{LayoutMode::AnalyzerVisible, "editor_analyzer_visible"},
                          {LayoutMode::Collapsed, "editor_collapsed"}};
    for (const Case& c : cases)
    {
        EditorFixture editor;
        editor.plugin.params()->editor_mode->store(c.mode);
        editor.open();
        static_cast<void>(editor.frame());
        EXPECT_TRUE(vorn::ui::test::matches_golden(editor.image, c.golden)) << c.golden;
    }
}

} // namespace

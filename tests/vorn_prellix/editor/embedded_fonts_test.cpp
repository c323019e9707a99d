/*
 * Checks the Noto Sans fonts built into the prellix editor. Each embedded byte span must have its
 * recorded size and match the committed test font file byte for byte. Under the full theme, the
 * font database must resolve the theme's default weight to the 300 face and an explicit weight of
 * 100 to the 100 face.
 */
#include "vorn_prellix/editor/embedded_fonts.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_ui/support/test_fonts.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/text/font_face.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace
{

TEST(EmbeddedFonts, AreTheCommittedNotoSansFiles)
{
    struct Case
    {
        const char* file;
        // Stored as std::function so that both accessor functions fit one table column.
        std::function<std::span<const std::uint8_t>()> data;
        std::size_t size;
    };
    const Case cases[] = {
        {"NotoSans-Light.ttf", vorn_prellix::editor::light_font_data, 500520},
        {"NotoSans-Thin.ttf", vorn_prellix::editor::thin_font_data, 489384},
    };
    for (const Case& c : cases)
    {
        const auto embedded = c.data();
        EXPECT_EQ(embedded.size(), c.size) << c.file;
        const auto committed = vorn::ui::test::read_test_font(c.file);
        // The four-iterator std::equal also fails when the lengths differ, so a shorter committed
        // file cannot pass as a prefix.
        EXPECT_TRUE(
            std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()))
            << c.file;
    }
}

// Under the full theme, text at the root's light weight is drawn with the Light face and text set
// to weight 100 with the Thin face.
TEST(EmbeddedFonts, TheThemesWeightsPickTheirFaces)
{
    struct Case
    {
        const char* name;
        std::optional<int> weight;
        int face_weight;
    };
    // With no weight set, the label keeps the weight its style computes under the theme, which
    // must resolve to the 300 face.
    const Case cases[] = {
        {"the theme's light weight", std::nullopt, 300},
        {"weight 100", 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        prellix_test::HeadlessEditor editor;
        vorn::ui::Label* label = nullptr;
        editor.open(
            [&](vorn::ui::Context& context)
            {
                label = &context.add<vorn::ui::Label>("Quorvantilla");
                if (c.weight)
                {
                    label->edit_style([&](vorn::ui::StyleProperties& style)
                                      { style.font_weight = c.weight; });
                }
            });
        const vorn::ui::ComputedStyle& style = label->computed();
        EXPECT_EQ(style.font_family, std::vector<std::string>{"Noto Sans"});
        // find is queried with the label's computed family and weight, so the face checked is the
        // one the computed style selects.
        const vorn::ui::text::FontFace* face =
            editor.context->fonts().find(style.font_family, style.font_weight);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->family(), "Noto Sans");
        EXPECT_EQ(face->weight(), c.face_weight);
    }
}

} // namespace

/*
 * Builds a synthetic editor scene in a vorn_ui context for frame benchmarks: it loads two font
 * files, installs a dark style sheet, then adds an analyzer view that draws a rippled spectrum
 * outline and blended gain bars, followed by a horizontal stack of columns of labels and bars. The
 * column loop spreads SCENE_LABELS and SCENE_BARS across the columns and the totals are checked
 * afterwards, so a change to the constants or the bar rule that alters the counts throws. The one
 * value label is returned so a case can change its text.
 */
#include "editor_scene.hpp"

#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/tree/draw_context.hpp"
#include "vorn_ui/views/stack.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench
{
namespace
{

using vorn::ui::Color;
using vorn::ui::Context;
using vorn::ui::DrawContext;
using vorn::ui::Label;
using vorn::ui::Point;
using vorn::ui::View;

// Columns of controls to the right of the analyzer.
constexpr int COLUMNS = 4;

// Close to the editors' own sheets: a dark theme, small text, bordered bars.
constexpr const char* SCENE_SHEET = R"(:root {
    background-color: #1a1d22;
    color: #d0d4d8;
    font-size: 13;
    layout-type: row;
    child-space: 10px;
    col-between: 10px;
}
.analyzer {
    width: 560px;
    background-color: #101418;
    border-width: 1px;
    border-color: #607080;
}
.controls {
    col-between: 10px;
}
.column {
    row-between: 2px;
}
.bar {
    height: 12px;
    background-color: #304860;
    border-width: 1px;
    border-color: #8090a0;
}
.value {
    width: 180px;
    height: 30px;
    background-color: #26303a;
    child-left: 6px;
    child-top: 1s;
    child-bottom: 1s;
}
)";

std::vector<std::uint8_t> read_font(const char* file_name)
{
    // A missing or unreadable file throws with the full path in the message.
    const std::filesystem::path path = std::filesystem::path(VORN_BENCH_FONT_DIR) / file_name;
    std::ifstream file(path, std::ios::binary);
    if (!file.good())
    {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Reads the whole file as raw bytes; istreambuf_iterator keeps whitespace bytes that formatted
    // reads would skip.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the analyzer draws: a spectrum's outline filled with a gradient from a light to the text
// colour, and gain bars from the middle line, blended as the analyzer blends them.
class AnalyzerStandIn final : public View
{
public:
    AnalyzerStandIn() : View("analyzer") { add_class("analyzer"); }

    void draw(DrawContext& context) const override
    {
        const vorn::ui::Rect box = bounds();
        const float x = box.x;
        const float y = box.y;
        const float w = box.width;
        const float h = box.height;
        auto& canvas = context.canvas;

        std::vector<Point> outline;
        outline.reserve(SCENE_OUTLINE_POINTS);
        for (int i = 0; i < SCENE_OUTLINE_POINTS; ++i)
        {
            // t runs from 0 at the first point to exactly 1 at the last, spanning the full width;
            // with 2000 points the step is 1/1999.
            const float t = static_cast<float>(i) / static_cast<float>(SCENE_OUTLINE_POINTS - 1);
            // A falling spectrum with ripples, as a level meter of noise shows.
            const float level =
                0.25f + 0.45f * t + 0.08f * std::sin(t * 97.0f) + 0.04f * std::sin(t * 1231.0f);
            // The 1231 term changes by about 0.6 radians between neighbouring points, so the
            // outline keeps wiggling at every point.
            outline.push_back({x + t * w, y + level * h});
        }
        const Color light = Color::rgba8(0xf0, 0xf4, 0xf8);
        const Color text = Color::rgba8(0xd0, 0xd4, 0xd8);
        // The area between the outline and the box's bottom edge is filled; the gradient runs left
        // to right, light at the left edge, reaching the text colour at 0.707 of the width and
        // holding it.
        canvas.fill_below(
            outline, y + h,
            vorn::ui::render::LinearGradient{
                {x, 0.0f}, {x + w, 0.0f}, {{0.0f, light}, {0.707f, text}, {1.0f, text}}});

        // The bars are drawn under DestinationAlpha and the mode is put back to SourceOver
        // afterwards, so later views draw with the default blend.
        canvas.set_blend_mode(vorn::ui::render::BlendMode::DestinationAlpha);
        canvas.begin_path();
        // All bars go into one path and are filled with a single fill call.
        const float bar_width = w / static_cast<float>(SCENE_GAIN_BARS);
        for (int i = 0; i < SCENE_GAIN_BARS; ++i)
        {
            const float left = x + static_cast<float>(i) * bar_width;
            const float gain = 0.3f * std::sin(static_cast<float>(i) * 0.037f);
            const float middle = y + 0.5f * h;
            const float top = middle - gain * h;
            // Taking the smaller of top and middle with an absolute height lets negative gains
            // make bars that hang below the middle line; the first bar has gain 0 and so zero
            // height.
            canvas.rect({left, std::min(top, middle), bar_width, std::fabs(top - middle)});
        }
        canvas.fill(Color::rgba8(0x50, 0xa0, 0xff, 0x80));
        canvas.set_blend_mode(vorn::ui::render::BlendMode::SourceOver);
    }
};

std::string parameter_name(int index)
{
    static const char* const names[] = {"Threshold", "Ratio",  "Attack", "Release", "Knee",
                                        "Makeup",    "Offset", "Slope",  "Curve",   "Mix"};
    // Names repeat every ten indices with a series number: index 23 gives "Release 3".
    return std::string(names[index % std::size(names)]) + " " + std::to_string(index / 10 + 1);
}

} // namespace

EditorScene build_editor_scene(Context& context)
{
    for (const char* file : {"NotoSans-Light.ttf", "NotoSans-Thin.ttf"})
    {
        // A font the context refuses stops the build with an error naming the file.
        if (!context.add_font(read_font(file)))
        {
            throw std::runtime_error(std::string("FreeType refused ") + file);
        }
    }
    context.set_default_font_families({"Noto Sans"});
    // add_stylesheet returns an error message when it rejects the sheet and nothing when it
    // accepts it.
    if (const auto error = context.add_stylesheet(SCENE_SHEET))
    {
        throw std::runtime_error("the scene's sheet was refused: " + *error);
    }

    EditorScene scene;
    // The analyzer is added before the stack, so it comes first in the root's row layout.
    context.add<AnalyzerStandIn>();
    int labels = 0;
    int bars = 0;
    vorn::ui::hstack(context,
                     [&]
                     {
                         for (int column = 0; column < COLUMNS; ++column)
                         {
                             // Each column takes an even share of what is left, so remainders land
                             // in later columns: 70 labels give 17, 17, 18 and 18, and 20 bars
                             // give 5 per column.
                             const int column_labels = (SCENE_LABELS - labels) / (COLUMNS - column);
                             const int column_bars = (SCENE_BARS - bars) / (COLUMNS - column);
                             vorn::ui::vstack(
                                 context,
                                 [&]
                                 {
                                     for (int i = 0; i < column_labels; ++i)
                                     {
                                         if (column == 0 && i == 1)
                                         {
                                             // The second label of the first column becomes the
                                             // value box; it counts toward the label total, so the
                                             // name for index 1 is never used.
                                             scene.value = &context.add<Label>("-12.5 dB");
                                             scene.value->add_class("value");
                                         }
                                         else
                                         {
                                             context.add<Label>(parameter_name(labels));
                                         }
                                         ++labels;
                                         // A bar under every few labels.
                                         if (i % 3 == 2 && i / 3 < column_bars)
                                         {
                                             // With 17 or 18 labels, the indices 2, 5, 8, 11 and
                                             // 14 qualify, giving each column its 5 bars; index 17
                                             // is stopped by the share.
                                             context.add<View>("bar").add_class("bar");
                                             ++bars;
                                         }
                                     }
                                 })
                                 .add_class("column");
                         }
                     })
        .add_class("controls");
    // A mismatch means the spreading or the bar rule no longer produces the declared counts, and
    // the build fails instead of timing a different scene.
    if (labels != SCENE_LABELS || bars != SCENE_BARS)
    {
        throw std::runtime_error("the scene has " + std::to_string(labels) + " labels and " +
                                 std::to_string(bars) + " bars");
    }
    return scene;
}

} // namespace bench

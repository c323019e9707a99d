// Quorvantilla's editor laid out by numbers: the editor's tree with the properties of its layout
// table and of the adapter's widget sheet, set as computed styles, and text of fixed sizes.

#include "tests/vorn_ui/layout/layout_fixture.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace vorn::ui::layout::testing;
using vorn::ui::Rect;
using vorn::ui::Size;
using vorn::ui::Tree;
using vorn::ui::View;
using vorn::ui::layout::layout_tree;

// Logical text sizes (width, line height) that the stubs give: about what Noto Sans gives at the
// editor's font sizes (line height 1.36 em).
constexpr float LABEL_LINE = 20;   // font size 15
constexpr float HEADING_LINE = 31; // font size 23
constexpr float NAME_LINE = 41;    // font size 30
constexpr float WARNING_LINE = 15; // font size 11
// The warning text on one line; at the label's 307 pixels it takes two.
constexpr float WARNING_WIDTH = 600;
constexpr float LABEL_CHAR_WIDTH = 7; // of the parameter labels, which only need some width

struct Column
{
    const char* title;
    float heading_width;
    std::vector<const char*> parameters; // as the row builders show them
    bool warning;
};

// The four columns: each parameter group's parameters in the group's order, the compressor
// columns without their "Upwards " / "Downwards " prefix.
const std::array<Column, 4> COLUMNS = {{
    {"Globals",
     72,
     {"Output Gain", "Mix", "Window Size", "Window Overlap", "Attack", "Release"},
     false},
    {"Threshold",
     95,
     {"Global Threshold", "Threshold Center", "Threshold Slope", "Threshold Curve", "Mode",
      "SC Channel Link"},
     true},
    {"Upwards", 84, {"Offset", "Ratio", "Hi-Freq Rolloff", "Knee"}, false},
    {"Downwards", 111, {"Offset", "Ratio", "Hi-Freq Rolloff", "Knee"}, false},
}};

class EditorTree
{
public:
    explicit EditorTree(bool analyzer_visible)
    {
        View& root_row = add(tree_.root(), Css().row(), "root row");
        View& main = add(
            root_row,
            Css().column().width(px(680)).row_between(px(10)).child_left(st(1)).child_right(st(1)),
            "main column");

        View& top_bar = add(main,
                            Css()
                                .row()
                                .height(px(30))
                                .left(px(10))
                                .right(px(17))
                                .top(px(10))
                                .bottom(px(8))
                                .col_between(st(1)),
                            "top bar");
        // "param-button" of the widget sheet, with top and left from the layout table.
        View& button = add(top_bar,
                           Css()
                               .height(px(30))
                               .width(automatic)
                               .border(1)
                               .child_top(st(1))
                               .child_right(px(7))
                               .child_bottom(st(1))
                               .child_left(px(7))
                               .top(px(2))
                               .left(px(2)),
                           "button");
        text(button, label(), {92, LABEL_LINE}, "button label");
        View& title = add(top_bar, Css().row().width(automatic).height(automatic), "title row");
        text(title, label(), {150, NAME_LINE}, "name label");
        text(title, label().top(st(1)).bottom(px(4)).left(px(2)), {33, LABEL_LINE},
             "version label");

        View& row_1 = add(main, Css().row().width(automatic).height(automatic), "row 1");
        View& row_2 = add(main, Css().row().width(automatic).height(automatic), "row 2");
        for (std::size_t i = 0; i < COLUMNS.size(); ++i)
        {
            add_column(i < 2 ? row_1 : row_2, COLUMNS[i]);
        }

        View& binding = add(root_row, Css(), "analyzer binding");
        if (analyzer_visible)
        {
            add(binding, Css().left(px(2)).right(px(12)).top(px(12)).bottom(px(12)).border(1),
                "analyzer");
        }

        // "resize-handle" of the widget sheet, added last to the root.
        add(tree_.root(),
            Css()
                .bottom(px(0))
                .height(px(20))
                .left(st(1))
                .self_directed()
                .right(px(0))
                .top(st(1))
                .width(px(20))
                .z_index(1337),
            "resize handle");
    }

    void layout(Size logical_window, float scale)
    {
        layout_tree(tree_.root(), {logical_window.width * scale, logical_window.height * scale},
                    measure_context(scale));
    }

    [[nodiscard]] const View* find(const std::string& name) const
    {
        const auto found = named_.find(name);
        return found == named_.end() ? nullptr : found->second;
    }
    [[nodiscard]] const std::vector<const TextStub*>& texts() const { return texts_; }

private:
    // Labels size themselves by their text.
    static Css label() { return Css().width(automatic).height(automatic); }

    View& add(View& parent, const Css& css, const std::string& name = {})
    {
        View& view = parent.add_child(std::make_unique<View>("view"));
        view.set_computed(css.style());
        remember(view, name);
        return view;
    }

    TextStub& text(View& parent, const Css& css, Size size, const std::string& name = {},
                   bool wraps = false)
    {
        auto& stub =
            static_cast<TextStub&>(parent.add_child(std::make_unique<TextStub>(size, wraps)));
        stub.set_computed(css.style());
        remember(stub, name);
        texts_.push_back(&stub);
        return stub;
    }

    void remember(View& view, const std::string& name)
    {
        if (!name.empty())
        {
            named_[name] = &view;
        }
    }

    void add_column(View& row, const Column& column)
    {
        const std::string title = column.title;
        View& view = add(row, Css().column().width(px(330)).height(automatic), title + " column");
        text(view, label().left(st(1)).right(px(7)).bottom(px(-10)),
             {column.heading_width, HEADING_LINE}, title + " heading");

        // "generic-ui" with its rows ("generic-ui .row"), labels ("generic-ui .label") and
        // "param-slider"s.
        View& list =
            add(view,
                Css().child_space(px(10)).col_between(px(5)).height(automatic).column().row_between(
                    px(5)),
                title + " list");
        for (std::size_t i = 0; i < column.parameters.size(); ++i)
        {
            View& param_row = add(list, Css().col_between(px(6)).height(automatic).row());
            const float width =
                LABEL_CHAR_WIDTH * static_cast<float>(std::string(column.parameters[i]).size());
            text(param_row, label().left(st(1)).top(st(1)).bottom(st(1)), {width, LABEL_LINE});
            std::string name;
            if (i == 0)
            {
                name = title + " first slider";
            }
            else if (i + 1 == column.parameters.size())
            {
                name = title + " last slider";
            }
            add(param_row, Css().height(px(30)).width(px(180)).border(1), name);
        }

        if (column.warning)
        {
            text(view, Css().height(automatic).left(px(15)).right(px(8)).width(st(1)),
                 {WARNING_WIDTH, WARNING_LINE}, "warning label", true);
        }
    }

    Tree tree_;
    std::map<std::string, View*> named_;
    std::vector<const TextStub*> texts_;
};

struct Box
{
    const char* view;
    Rect at_scale_1;
    Rect at_scale_1_5;
};

// The boxes that do not depend on the layout mode, worked out from the rules; a few sums:
// - top bar: left 10, right 17 in the main column's 680: 10 .. 663. At 1.5: 15 + 979.5 = 994.5,
//   snapped to 995, so 980 wide.
// - button: auto width 7 + 92 + 7 + 2 * border 1 = 108 at x 10 + 2. At 1.5 the border is
//   round(1.5) = 2: 10.5 + 138 + 10.5 + 4 = 163.
// - title row: 150 + 2 + 33 = 185 wide; the 1s between takes 653 - 2 - 108 - 185 = 358, so it
//   starts at 10 + 2 + 108 + 358 = 478. It is 41 high (the name) and overflows the 30 px bar.
// - rows 1 and 2: two columns of 330, centred by the main column's child spaces of 1s:
//   (680 - 660) / 2 = 10. Row 1 at 10 + 30 + 8 + 10 = 58, as high as the Threshold column:
//   heading 31 - 10 + list (10 + 6 * 30 + 5 * 5 + 10 = 225) + warning 2 lines * 15 = 276.
//   Row 2 at 58 + 276 + 10 = 344, 31 - 10 + (10 + 4 * 30 + 3 * 5 + 10 = 155) = 176 high.
// - sliders: a list row is 330 - 2 * 10 wide, the label's left 1s pushes the 180 px slider to
//   its right end: 10 + 10 + 310 - 180 = 150. First row at 58 + 21 + 10 = 89, then every 35.
// - At 1.5 the Globals list starts at 87 + 46.5 - 15 = 118.5, its first row at 133.5 .. 178.5,
//   snapped to 134 .. 179.
const std::vector<Box> MAIN_BOXES = {
    {"main column", {0, 0, 680, 530}, {0, 0, 1020, 795}},
    {"top bar", {10, 10, 653, 30}, {15, 15, 980, 45}},
    {"button", {12, 12, 108, 30}, {18, 18, 163, 45}},
    // Inside the button's border: x 13 + 7; y 13 + (28 - 20) / 2.
    {"button label", {20, 17, 92, 20}, {31, 26, 138, 30}},
    {"title row", {478, 10, 185, 41}, {717, 15, 278, 62}},
    {"name label", {478, 10, 150, 41}, {717, 15, 225, 62}},
    // Top 1s: 10 + 41 - 4 - 20.
    {"version label", {630, 27, 33, 20}, {945, 41, 50, 30}},
    {"row 1", {10, 58, 660, 276}, {15, 87, 990, 414}},
    {"row 2", {10, 344, 660, 176}, {15, 516, 990, 264}},
    {"Globals column", {10, 58, 330, 246}, {15, 87, 495, 369}},
    // Left 1s, right 7: 10 + 330 - 7 - 72.
    {"Globals heading", {261, 58, 72, 31}, {392, 87, 108, 47}},
    {"Globals first slider", {150, 89, 180, 30}, {225, 134, 270, 45}},
    {"Globals last slider", {150, 264, 180, 30}, {225, 396, 270, 45}},
    {"Threshold column", {340, 58, 330, 276}, {510, 87, 495, 414}},
    {"Threshold heading", {568, 58, 95, 31}, {852, 87, 143, 47}},
    {"Threshold first slider", {480, 89, 180, 30}, {720, 134, 270, 45}},
    {"Threshold last slider", {480, 264, 180, 30}, {720, 396, 270, 45}},
    // After the list (79 + 225); left 15, right 8: 307 wide, where the text wraps.
    {"warning label", {355, 304, 307, 30}, {533, 456, 460, 45}},
    {"Upwards column", {10, 344, 330, 176}, {15, 516, 495, 264}},
    {"Upwards heading", {249, 344, 84, 31}, {374, 516, 126, 47}},
    {"Upwards first slider", {150, 375, 180, 30}, {225, 563, 270, 45}},
    {"Upwards last slider", {150, 480, 180, 30}, {225, 720, 270, 45}},
    {"Downwards column", {340, 344, 330, 176}, {510, 516, 495, 264}},
    {"Downwards heading", {552, 344, 111, 31}, {828, 516, 167, 47}},
    {"Downwards first slider", {480, 375, 180, 30}, {720, 563, 270, 45}},
    {"Downwards last slider", {480, 480, 180, 30}, {720, 720, 270, 45}},
};

// With the analyzer, in a window of 1360 x 530: the binding takes the 680 the main column leaves.
const std::vector<Box> ANALYZER_VISIBLE_BOXES = {
    {"root row", {0, 0, 1360, 530}, {0, 0, 2040, 795}},
    {"analyzer binding", {680, 0, 680, 530}, {1020, 0, 1020, 795}},
    // Left 2, right 12, top and bottom 12: 680 + 2, 680 - 14 wide, 530 - 24 high.
    {"analyzer", {682, 12, 666, 506}, {1023, 18, 999, 759}},
    {"resize handle", {1340, 510, 20, 20}, {2010, 765, 30, 30}},
};

// Collapsed, in a window of 680 x 530: nothing is left for the empty binding.
const std::vector<Box> COLLAPSED_BOXES = {
    {"root row", {0, 0, 680, 530}, {0, 0, 1020, 795}},
    {"analyzer binding", {680, 0, 0, 530}, {1020, 0, 0, 795}},
    {"resize handle", {660, 510, 20, 20}, {990, 765, 30, 30}},
};

void expect_boxes(const EditorTree& editor, const std::vector<Box>& boxes, float scale)
{
    for (const Box& box : boxes)
    {
        const View* view = editor.find(box.view);
        ASSERT_NE(view, nullptr) << box.view;
        EXPECT_EQ(view->bounds(), scale == 1.0f ? box.at_scale_1 : box.at_scale_1_5)
            << box.view << " at scale " << scale;
    }
}

constexpr std::array<float, 2> SCALES = {1.0f, 1.5f};

TEST(QuorvantillaLayout, WithTheAnalyzer)
{
    for (const float scale : SCALES)
    {
        EditorTree editor(true);
        editor.layout({1360, 530}, scale);
        expect_boxes(editor, MAIN_BOXES, scale);
        expect_boxes(editor, ANALYZER_VISIBLE_BOXES, scale);
    }
}

TEST(QuorvantillaLayout, Collapsed)
{
    for (const float scale : SCALES)
    {
        EditorTree editor(false);
        editor.layout({680, 530}, scale);
        EXPECT_EQ(editor.find("analyzer"), nullptr);
        expect_boxes(editor, MAIN_BOXES, scale);
        expect_boxes(editor, COLLAPSED_BOXES, scale);
    }
}

TEST(QuorvantillaLayout, EachTextIsMeasuredOncePerPass)
{
    EditorTree editor(true);
    for (int pass = 1; pass <= 2; ++pass)
    {
        editor.layout({1360, 530}, 1.0f);
        for (const TextStub* text : editor.texts())
        {
            EXPECT_EQ(text->measures(), pass);
        }
    }
}

} // namespace

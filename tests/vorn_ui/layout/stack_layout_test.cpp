/*
 * Checks the stack layout against boxes worked out by hand. Each case builds a fresh tree of
 * Nodes, lays it out in a window at a scale, and compares every view's bounds, and its content box
 * where one is given. Each TEST covers one group of rules: fixed spaces and sizes, stretch
 * sharing, minimums, self-directed children, auto sizes, hidden views, and scale with rounding.
 */
#include "layout_fixture.hpp"

#include <vector>

namespace
{

using namespace vorn::ui::layout::testing;
using vorn::ui::Rect;
using vorn::ui::Size;
using vorn::ui::Tree;
using vorn::ui::View;
using vorn::ui::layout::layout_tree;

// A tree in a window at a scale, every box given by hand from the rules in stack_layout.hpp.
struct Case
{
    // Shown by SCOPED_TRACE, so a failing box says which case it came from.
    const char* name;
    // The size handed to layout_tree; the root always takes exactly this box, whatever its own
    // style asks for.
    Size window;
    // Multiplies pixel units, borders and text sizes before rounding.
    float scale;
    // The tree to build, with the bounds each view must end up with.
    Node root;
};

void run(const std::vector<Case>& cases)
{
    // Each case lays out its own new Tree, so no state carries over between cases.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_layout(c.root, c.window, c.scale);
    }
}

// In a row, each child starts where the previous one's right space ends. The parent's child spaces
// apply only where a child leaves its own space auto, and only the between-space of the main axis
// counts. In a column, row-between 6 places children at 2, 2 + 10 + 6 = 18 and 34, and col-between
// 50 is ignored. A bottom of -10 after a 20 high child puts the next child at 10.
TEST(StackLayout, SpacesAndFixedSizes)
{
    // In the second case, row-between 50 has no effect in a row. The first child's stretch height
    // fills the 100 - 3 - 2 left after child-top and child-bottom.
    run({
        {"pixels follow one another; the root fills the window whatever its own style",
         {200, 100},
         1.0f,
         {.css = Css().row().left(px(50)).width(px(10)),
          .children =
              {
                  {.css = Css().left(px(10)).top(px(5)).width(px(30)).height(px(20)).right(px(4)),
                   .bounds = {10, 5, 30, 20}},
                  // 10 + 30 + 4: the previous child's right comes before this one.
                  {.css = Css().width(px(40)).height(px(50)), .bounds = {44, 0, 40, 50}},
              },
          .bounds = {0, 0, 200, 100}}},
        {"own spaces win over the parent's child spaces and col-between",
         {200, 100},
         1.0f,
         {.css = Css()
                     .row()
                     .child_left(px(7))
                     .child_right(px(9))
                     .child_top(px(3))
                     .child_bottom(px(2))
                     .col_between(px(4))
                     .row_between(px(50)),
          .children =
              {
                  // Height 1s: 100 - 3 - 2.
                  {.css = Css().width(px(10)), .bounds = {7, 3, 10, 95}},
                  // 7 + 10 + own left 1; own top 0, bottom from child-bottom.
                  {.css = Css().width(px(10)).left(px(1)).top(px(0)), .bounds = {18, 0, 10, 98}},
                  // 18 + 10 + col-between 4.
                  {.css = Css().width(px(10)), .bounds = {32, 3, 10, 95}},
              },
          .bounds = {0, 0, 200, 100}}},
        {"a column uses child-top and row-between, not col-between",
         {100, 100},
         1.0f,
         {.css = Css().column().child_top(px(2)).child_left(px(1)).row_between(px(6)).col_between(
              px(50)),
          .children =
              {
                  {.css = Css().width(px(20)).height(px(10)), .bounds = {1, 2, 20, 10}},
                  {.css = Css().width(px(20)).height(px(10)), .bounds = {1, 18, 20, 10}},
                  {.css = Css().width(px(20)).height(px(10)), .bounds = {1, 34, 20, 10}},
              },
          .bounds = {0, 0, 100, 100}}},
        {"percent is of the parent's inner size on the same axis",
         {200, 100},
         1.0f,
         {.css = Css().column(),
          .children = {{.css = Css().width(px(120)).height(px(60)).border(10),
                        .children =
                            {
                                // Inner box (10, 10, 100, 40): left 10 % of 100, top 50 % of 40.
                                {.css = Css().width(pct(50)).height(pct(25)).left(pct(10)).top(
                                     pct(50)),
                                 .bounds = {20, 30, 50, 10}},
                            },
                        .bounds = {0, 0, 120, 60},
                        .content = Rect{10, 10, 100, 40}}},
          .bounds = {0, 0, 200, 100}}},
        {"negative spaces pull boxes back",
         {100, 100},
         1.0f,
         {.css = Css().column(),
          .children =
              {
                  {.css = Css().left(px(-5)).width(px(30)).height(px(20)).bottom(px(-10)),
                   .bounds = {-5, 0, 30, 20}},
                  {.css = Css().width(px(30)).height(px(20)), .bounds = {0, 10, 30, 20}},
              },
          .bounds = {0, 0, 100, 100}}},
    });
}

// Free space on an axis is what remains after pixel and percent sizes and spaces; stretch sizes
// and spaces share it in proportion to their factors. In a 200 wide row, a width of 25 % takes 50
// and a left of 10 takes 10, so the stretch width gets 140. When fixed sizes already overflow, as
// 80 + 40 in 100 do, every stretch item gets 0.
TEST(StackLayout, StretchSharesTheFreeSpace)
{
    // On the cross axis, the second child's 20 high box leaves 80 for top 1s and bottom 3s; one
    // quarter, 20, goes above it.
    run({
        {"stretch sizes and spaces share by their factors",
         {300, 50},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  {.css = Css().width(px(60)), .bounds = {0, 0, 60, 50}},
                  // 240 left for factors 1 + 2 + 3: 40 each.
                  {.css = Css().width(st(1)), .bounds = {60, 0, 40, 50}},
                  {.css = Css().left(st(2)).width(st(3)), .bounds = {180, 0, 120, 50}},
              },
          .bounds = {0, 0, 300, 50}}},
        {"the parent's child spaces and between-spaces stretch too",
         {200, 50},
         1.0f,
         {.css = Css().row().child_left(st(1)).child_right(st(1)).col_between(st(2)),
          .children =
              {
                  // 120 left for 1 + 2 + 1: 30 before, 60 between, 30 after.
                  {.css = Css().width(px(40)), .bounds = {30, 0, 40, 50}},
                  {.css = Css().width(px(40)), .bounds = {130, 0, 40, 50}},
              },
          .bounds = {0, 0, 200, 50}}},
        {"pixels and percents are taken before sharing",
         {200, 50},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  {.css = Css().width(pct(25)), .bounds = {0, 0, 50, 50}},
                  {.css = Css().left(px(10)).width(st(1)), .bounds = {60, 0, 140, 50}},
              },
          .bounds = {0, 0, 200, 50}}},
        {"on the cross axis each child shares alone",
         {100, 100},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  // 90 left for height 1s and bottom 1s.
                  {.css = Css().width(px(10)).top(px(10)).bottom(st(1)), .bounds = {0, 10, 10, 45}},
                  // 80 left for top 1s and bottom 3s.
                  {.css = Css().width(px(10)).height(px(20)).top(st(1)).bottom(st(3)),
                   .bounds = {10, 20, 10, 20}},
              },
          .bounds = {0, 0, 100, 100}}},
        {"an overflowing axis gives stretch items nothing",
         {100, 50},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  {.css = Css().width(px(80)), .bounds = {0, 0, 80, 50}},
                  {.css = Css().left(st(1)).width(px(40)), .bounds = {80, 0, 40, 50}},
                  {.css = Css().width(st(1)), .bounds = {120, 0, 0, 50}},
              },
          .bounds = {0, 0, 100, 50}}},
    });
}

// Shares are computed, then any stretch size below its minimum is held at the minimum and the rest
// is shared again among the others. In a 100 high column with a 120 pixel child, the stretch child
// would get 0, but its 50 % minimum holds it at 50. On the cross axis, a 150 minimum keeps the
// child 150 high in a 100 high row, and its stretch top gets 0.
TEST(StackLayout, MinimumsHoldStretchSizes)
{
    // The second child spans 120 .. 146.67, which snaps to 120 .. 147, 27 wide.
    run({
        {"a stretch size below its minimum is held there and the rest is shared again",
         {200, 50},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  // 200 / 4 = 50 is below 120: held; 80 left for factors 1 + 2.
                  {.css = Css().width(st(1)).min_width(px(120)), .bounds = {0, 0, 120, 50}},
                  // 120 .. 146.67 and 146.67 .. 200, snapped.
                  {.css = Css().width(st(1)), .bounds = {120, 0, 27, 50}},
                  {.css = Css().width(st(2)), .bounds = {147, 0, 53, 50}},
              },
          .bounds = {0, 0, 200, 50}}},
        {"a percent minimum holds on an overflowing axis",
         {100, 100},
         1.0f,
         {.css = Css().column(),
          .children =
              {
                  {.css = Css().height(st(1)).min_height(pct(50)), .bounds = {0, 0, 100, 50}},
                  {.css = Css().height(px(120)), .bounds = {0, 50, 100, 120}},
              },
          .bounds = {0, 0, 100, 100}}},
        {"a minimum on the cross axis",
         {100, 100},
         1.0f,
         {.css = Css().row(),
          .children = {{.css = Css().width(px(10)).top(st(1)).min_height(px(150)),
                        .bounds = {0, 0, 10, 150}}},
          .bounds = {0, 0, 100, 100}}},
    });
}

// Self-directed children are placed within the parent's inner box and take no room from the flow,
// so the next flow child follows the previous flow child.
TEST(StackLayout, SelfDirectedChildrenStandApart)
{
    // With right 0 and width 20 in a 200 wide box, the corner starts at 180, and at 80 vertically.
    // The last child's 50 % is of the 200 wide inner box, giving 100. Its own top of 10 replaces
    // child-top 5, and its stretch height fills the remaining 100 - 10 = 90.
    run({
        {"placed in the parent's inner box, taking no room from the flow",
         {200, 100},
         1.0f,
         {.css = Css().row().child_left(px(5)).child_top(px(5)).col_between(px(20)),
          .children =
              {
                  {.css = Css().width(px(50)), .bounds = {5, 5, 50, 95}},
                  // The lower-right corner, like the resize handle.
                  {.css = Css()
                              .self_directed()
                              .left(st(1))
                              .right(px(0))
                              .top(st(1))
                              .bottom(px(0))
                              .width(px(20))
                              .height(px(20)),
                   .bounds = {180, 80, 20, 20}},
                  // Second of the flow: 5 + 50 + col-between 20.
                  {.css = Css().width(px(50)), .bounds = {75, 5, 50, 95}},
                  // Auto spaces take child-left and child-top.
                  {.css = Css().self_directed().width(px(10)).height(px(10)),
                   .bounds = {5, 5, 10, 10}},
                  {.css = Css().self_directed().width(pct(50)).top(px(10)),
                   .bounds = {5, 10, 100, 90}},
              },
          .bounds = {0, 0, 200, 100}}},
    });
}

// An auto size adds up the content, the pixel child spaces and twice the border; stretch and
// percent spaces count 0 when measuring. Wrapping text is measured at the width the view gets,
// less its pixel child spaces. An auto width gives no limit, so the text stays on one line and may
// exceed the parent.
TEST(StackLayout, AutoSizes)
{
    // In the wrapping case, 300 wide text is limited to 90 and wraps into ceil(300 / 90) = 4
    // lines. With no limit it stays one 300 wide line. Limited to 200 - 20 = 180, it takes 2
    // lines. Inside a 100 wide column it takes 3 lines, so the column's auto height is 30. In the
    // row, two stretch texts get 100 each: 300 wraps to 3 lines and 150 to 2, so the row's height
    // is the larger, 30.
    run({
        {"text: its size plus pixel child spaces plus the border; the content by the child spaces",
         {300, 100},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  // 50 + 4 + 6 + 2 * 2 wide, 20 + 1 (+ 1s counting 0) + 2 * 2 high.
                  {.css = Css()
                              .width(automatic)
                              .height(automatic)
                              .border(2)
                              .child_left(px(4))
                              .child_right(px(6))
                              .child_top(px(1))
                              .child_bottom(st(1)),
                   .text = Size{50, 20},
                   .bounds = {0, 0, 64, 25},
                   .content = Rect{6, 3, 50, 20}},
                  // Child spaces of 1s centre the text: (100 - 40) / 2, (50 - 10) / 2.
                  {.css = Css().width(px(100)).height(px(50)).child_space(st(1)),
                   .text = Size{40, 10},
                   .bounds = {64, 0, 100, 50},
                   .content = Rect{94, 20, 40, 10}},
              },
          .bounds = {0, 0, 300, 100}}},
        {"children: the sum along the main axis, the largest across; stretch and percent count 0",
         {300, 300},
         1.0f,
         {.css = Css().column(),
          .children =
              {{.css = Css()
                           .row()
                           .width(automatic)
                           .height(automatic)
                           .child_left(px(3))
                           .child_top(px(1))
                           .col_between(px(2)),
                // Width 3 + 10 | 0 + 15 | 2 + 0 = 30; height max(1 + 20, 1 + 30 + 4, 5).
                .children =
                    {
                        {.css = Css().width(px(10)).height(px(20)), .bounds = {3, 1, 10, 20}},
                        // Laid out, the row overflows (3 + 10 + 15 + 2 + 15 of 30): 1s
                        // gets 0.
                        {.css = Css().left(st(1)).width(px(15)).height(px(30)).bottom(px(4)),
                         .bounds = {13, 1, 15, 30}},
                        // Top 10 % of 35: 3.5 .. 8.5, snapped to 4 .. 9.
                        {.css = Css().width(pct(50)).height(px(5)).top(pct(10)),
                         .bounds = {30, 4, 15, 5}},
                    },
                .bounds = {0, 0, 30, 35}}},
          .bounds = {0, 0, 300, 300}}},
        {"nested auto sizes add up through the levels",
         {300, 300},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  // 2 + 55 + 2 + 2 * 1 by 2 + 12 + 2 + 2 * 1.
                  {
                      .css = Css().width(automatic).height(automatic).child_space(px(2)).border(1),
                      .children = {{.css =
                                        Css().row().width(automatic).height(automatic).col_between(
                                            px(5)),
                                    .children =
                                        {
                                            {.css = Css().width(automatic).height(automatic),
                                             .text = Size{20, 10},
                                             .bounds = {3, 3, 20, 10}},
                                            {.css = Css().width(automatic).height(automatic),
                                             .text = Size{30, 12},
                                             .bounds = {28, 3, 30, 12}},
                                        },
                                    .bounds = {3, 3, 55, 12}}},
                      .bounds = {0, 0, 61, 18}},
                  // Nothing inside: as large as its border.
                  {.css = Css().width(automatic).height(automatic).border(3),
                   .bounds = {61, 0, 6, 6}},
              },
          .bounds = {0, 0, 300, 300}}},
        {"wrapping text measures at the width it gets, an auto width without a limit",
         {200, 200},
         1.0f,
         {.css = Css().column(),
          .children =
              {
                  // Limit 100 - 10: four lines.
                  {.css = Css().width(px(100)).height(automatic).child_left(px(10)),
                   .text = Size{300, 10},
                   .wraps = true,
                   .bounds = {0, 0, 100, 40},
                   .content = Rect{10, 0, 90, 40}},
                  {.css = Css().width(automatic).height(automatic),
                   .text = Size{300, 10},
                   .wraps = true,
                   .bounds = {0, 40, 300, 10},
                   .content = Rect{0, 40, 300, 10}},
                  // Limit 200 - 20: two lines.
                  {.css = Css().height(automatic).child_right(px(20)),
                   .text = Size{300, 10},
                   .wraps = true,
                   .bounds = {0, 50, 200, 20},
                   .content = Rect{0, 50, 180, 20}},
                  // The column's auto height comes from the text wrapped at the child's width.
                  {.css = Css().width(px(100)).height(automatic),
                   .children = {{.css = Css().height(automatic),
                                 .text = Size{300, 10},
                                 .wraps = true,
                                 .bounds = {0, 70, 100, 30}}},
                   .bounds = {0, 70, 100, 30}},
              },
          .bounds = {0, 0, 200, 200}}},
        {"a row's auto height comes from texts wrapped at the widths they share",
         {200, 200},
         1.0f,
         {.css = Css().column(),
          .children =
              {
                  {.css = Css().row().height(automatic),
                   .children =
                       {
                           // 100 each: three lines and two.
                           {
                               .css = Css()
                                          .height(automatic),
                               .text = Size{300, 10},
                               .wraps = true,
                               .bounds = {0, 0, 100, 30}},
                           {.css = Css().height(automatic),
                            .text = Size{150, 10},
                            .wraps = true,
                            .bounds = {100, 0, 100, 20}},
                       },
                   .bounds = {0, 0, 200, 30}}},
          .bounds = {0, 0, 200, 200}}},
    });
}

// A view with display none gets an empty box, and so does every view below it. The first shown
// child takes child-left 4 instead of the between-space. The next shown child is at 4 + 20 +
// col-between 10 = 34, with no room kept for the hidden one between them.
TEST(StackLayout, HiddenViewsTakeNoRoom)
{
    run({
        {"display none: empty boxes for the subtree; the next shown child is the first",
         {200, 50},
         1.0f,
         {.css = Css().row().child_left(px(4)).col_between(px(10)),
          .children =
              {
                  {.css = Css().hidden().width(px(30)),
                   .children = {{.css = Css().width(px(5)), .bounds = {}}},
                   .bounds = {}},
                  {.css = Css().width(px(20)), .bounds = {4, 0, 20, 50}},
                  {.css = Css().hidden().width(px(30)), .bounds = {}},
                  {.css = Css().width(px(20)), .bounds = {34, 0, 20, 50}},
              },
          .bounds = {0, 0, 200, 50}}},
    });
}

// Boxes from an earlier layout must not survive once a view is hidden.
TEST(StackLayout, HidingAViewClearsItsOldBoxes)
{
    Tree tree;
    View& parent = tree.root().add_child(std::make_unique<View>("parent"));
    View& child = parent.add_child(std::make_unique<View>("child"));
    // The child keeps the default stretch sizes, so it fills its 50x50 parent.
    parent.set_computed(Css().width(px(50)).height(px(50)).style());
    const auto context = measure_context(1.0f);
    layout_tree(tree.root(), {100, 100}, context);
    ASSERT_EQ(child.bounds(), (Rect{0, 0, 50, 50}));

    parent.set_computed(Css().width(px(50)).height(px(50)).hidden().style());
    // The second layout runs on the same tree, so any box left from the first would show up here.
    layout_tree(tree.root(), {100, 100}, context);
    EXPECT_EQ(parent.bounds(), Rect{});
    EXPECT_EQ(child.bounds(), Rect{});
    // The content box is cleared as well, not just the bounds.
    EXPECT_EQ(child.content_bounds(), Rect{});
}

// Sizes and spaces are computed unsnapped at the scale. Each edge is then rounded on its own, with
// halves going away from zero, so a width can gain a pixel. Children are placed from the parent's
// unsnapped box. For example, the middle third spans 33.33 .. 66.67 and snaps to 33 .. 67, and its
// child starts at 33.33 + 0.4 = 33.73, which rounds to 34.
TEST(StackLayout, ScaleAndRounding)
{
    // At scale 2, the first box's content starts at 10 + border 3 + child-left 4 = 17. The third
    // spans 140 .. 160.5 horizontally and 2 .. 8.5 vertically, which snap to 21 wide and 7 high.
    run({
        {"scale 2 multiplies pixels, borders and text",
         {400, 200},
         2.0f,
         {.css = Css().row(),
          .children =
              {
                  // Border round(1.5 * 2) = 3; 2 * (10 + 2) + 2 * 3 wide, 2 * 8 + 2 * 3 high.
                  {.css =
                       Css().left(px(5)).width(automatic).height(automatic).border(1.5f).child_left(
                           px(2)),
                   .text = Size{10, 8},
                   .bounds = {10, 0, 30, 22},
                   .content = Rect{17, 3, 20, 16}},
                  {.css = Css().width(pct(25)), .bounds = {40, 0, 100, 200}},
                  // 140 .. 160.5 and 2 .. 8.5, snapped outwards at the halves.
                  {.css = Css().width(px(10.25f)).height(px(3.25f)).top(px(1)),
                   .bounds = {140, 2, 21, 7}},
              },
          .bounds = {0, 0, 400, 200}}},
        {"edges are snapped; children are placed from the unsnapped box",
         {100, 10},
         1.0f,
         {.css = Css().row(),
          .children =
              {
                  {.css = Css().width(st(1)), .bounds = {0, 0, 33, 10}},
                  // 33.33 .. 66.67; its child from 33.33 + 0.4 = 33.73, not from 33.4.
                  {.css = Css().width(st(1)),
                   .children = {{.css = Css().left(px(0.4f)).width(px(10)),
                                 .bounds = {34, 0, 10, 10}}},
                   .bounds = {33, 0, 34, 10}},
                  {.css = Css().width(st(1)), .bounds = {67, 0, 33, 10}},
              },
          .bounds = {0, 0, 100, 10}}},
        {"halves round away from zero",
         {100, 100},
         1.0f,
         {.css = Css().column(),
          .children =
              {
                  {.css = Css().left(px(2.5f)).width(px(5)).height(px(10)),
                   .bounds = {3, 0, 5, 10}},
                  // -2.5 .. 2.5 becomes -3 .. 3.
                  {.css = Css().left(px(-2.5f)).width(px(5)).height(px(10)),
                   .bounds = {-3, 10, 6, 10}},
              },
          .bounds = {0, 0, 100, 100}}},
    });
}

} // namespace

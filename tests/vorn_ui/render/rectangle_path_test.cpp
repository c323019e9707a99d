/*
 * Tests find_separate_rectangles on paths built from PathElement values. Small helpers make move,
 * line, close and rectangle elements. Each table case says whether the path counts as separate
 * rectangles and, if it does, which rectangles come back. Expected rectangles have positive size
 * and are ordered by left edge, and zero-area ones are dropped. Any line, rounded rectangle or
 * overlap makes the call return false.
 */
#include "vorn_ui/render/rectangle_path.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vorn::ui::Point;
using vorn::ui::Rect;
using vorn::ui::Size;
using vorn::ui::render::find_separate_rectangles;
using vorn::ui::render::PathElement;
using Kind = PathElement::Kind;

// Each helper fills only its own kind and point; the size and the last field stay empty or zero.
PathElement move(Point p)
{
    return {Kind::MoveTo, p, {}, 0.0f};
}

PathElement line(Point p)
{
    return {Kind::LineTo, p, {}, 0.0f};
}

PathElement close()
{
    return {Kind::Close, {}, {}, 0.0f};
}

// Width and height are passed through as given, negative ones included, so the function under test
// does the normalizing.
PathElement rectangle(Rect r)
{
    return {Kind::Rectangle, {r.x, r.y}, {r.width, r.height}, 0.0f};
}

TEST(RectanglePath, FindsSeparateRectangleCommandsAndNothingElse)
{
    struct Case
    {
        const char* name;
        std::vector<PathElement> path;
        bool found;
        std::vector<Rect> rectangles; // by their left edges
    };
    // Traced case: rectangle({4, 2, -2, -1}) spans x 2 to 4 and y 1 to 2, so it comes back as {2,
    // 1, 2, 1} and sorts before the one at x = 5.
    const std::vector<Case> cases = {
        {"empty", {}, true, {}},
        {"rectangle commands, one of negative size",
         {rectangle({5, 0, 1, 2}), rectangle({4, 2, -2, -1})},
         true,
         {{2, 1, 2, 1}, {5, 0, 1, 2}}},
        {"neighbours sharing an edge",
         {rectangle({0, 0, 1, 4}), rectangle({1, 0, 1, 4})},
         true,
         {{0, 0, 1, 4}, {1, 0, 1, 4}}},
        // As rounding makes them between neighbouring bars.
        {"neighbours overlapping by less than cairo's precision",
         {rectangle({0, 0, 1.002f, 4}), rectangle({1, 0, 1, 4})},
         true,
         {{0, 0, 1.002f, 4}, {1, 0, 1, 4}}},
        {"right to left",
         {rectangle({3, 0, 1, 4}), rectangle({1, 0, 1, 4})},
         true,
         {{1, 0, 1, 4}, {3, 0, 1, 4}}},
        {"one above the other",
         {rectangle({0, 0, 2, 1}), rectangle({0, 2, 2, 1})},
         true,
         {{0, 0, 2, 1}, {0, 2, 2, 1}}},
        {"bars of no height or width are left out",
         {rectangle({1, 5, 1, 0}), rectangle({3, 1, 0, 2})},
         true,
         {}},
        // Drawn with lines, even a rectangle is left to cairo.
        {"a gain bar drawn up from the middle with lines",
         {move({1, 5}), line({2, 5}), line({2, 3}), line({1, 3}), close()},
         false,
         {}},
        {"a triangle", {move({0, 0}), line({4, 0}), line({0, 4}), close()}, false, {}},
        {"rounded corners", {{Kind::RoundedRectangle, {0, 0}, Size{4, 4}, 1.0f}}, false, {}},
        {"a rectangle and a line",
         {rectangle({0, 0, 2, 2}), move({3, 0}), line({4, 0}), line({4, 1}), close()},
         false,
         {}},
        {"overlapping rectangles", {rectangle({0, 0, 2, 2}), rectangle({1, 1, 2, 2})}, false, {}},
        {"overlapping, the later one left",
         {rectangle({1, 1, 2, 2}), rectangle({0, 0, 2, 2})},
         false,
         {}},
    };
    for (const Case& c : cases)
    {
        std::vector<Rect> found;
        // ASSERT ends the test at the first wrong verdict, so the rectangle comparison below only
        // runs when the verdict matched.
        ASSERT_EQ(find_separate_rectangles(c.path, found), c.found) << c.name;
        // When the path is rejected, whatever was left in `found` is not checked.
        if (c.found)
        {
            EXPECT_EQ(found, c.rectangles) << c.name;
        }
    }
}

} // namespace

#include "vorn_ui/render/column_coverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace
{

using vorn::ui::Point;
using vorn::ui::Rect;
using vorn::ui::render::ColumnCoverage;

// Coverage comes as the nearest of 255 steps; the exact area rounded either way is one step off.
constexpr int rounding = 1;

using Outline = std::vector<Point>;

// The part of `outline` on the inner side of the line x = `edge` (`keep_above`: x >= edge), by
// Sutherland and Hodgman's clipping; `across` picks the coordinate (0 x, 1 y).
Outline clip_side(const Outline& outline, int across, float edge, bool keep_above)
{
    const auto coordinate = [&](Point p) { return across == 0 ? p.x : p.y; };
    const auto inside = [&](Point p)
    { return keep_above ? coordinate(p) >= edge : coordinate(p) <= edge; };
    Outline kept;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const Point from = outline[i];
        const Point to = outline[(i + 1) % outline.size()];
        if (inside(from))
        {
            kept.push_back(from);
        }
        if (inside(from) != inside(to))
        {
            const float t = (edge - coordinate(from)) / (coordinate(to) - coordinate(from));
            kept.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }
    return kept;
}

// The area of `outline` (which must not cross itself) inside `box`, in double precision.
double area_inside(const Outline& outline, Rect box)
{
    Outline part = clip_side(outline, 0, box.x, true);
    part = clip_side(part, 0, box.right(), false);
    part = clip_side(part, 1, box.y, true);
    part = clip_side(part, 1, box.bottom(), false);
    double twice = 0.0;
    for (std::size_t i = 0; i < part.size(); ++i)
    {
        const Point a = part[i];
        const Point b = part[(i + 1) % part.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2.0;
}

// The coverage of every pixel taken from `coverage`, by (x, y).
std::map<std::pair<int, int>, int> take(ColumnCoverage& coverage)
{
    std::map<std::pair<int, int>, int> pixels;
    coverage.take_rows(
        [&](int x, int y, std::span<const std::uint8_t> row)
        {
            for (std::size_t i = 0; i < row.size(); ++i)
            {
                if (row[i] != 0)
                {
                    pixels[{x + static_cast<int>(i), y}] = row[i];
                }
            }
        });
    return pixels;
}

// A zig-zag between heights 2 and 9 with `teeth` teeth inside each pixel column from x = 1 to 4,
// down to the bottom at 11: the edge of a noise spectrum with several bins per pixel.
Outline zig_zag(int teeth)
{
    Outline outline{{1.0f, 11.0f}};
    const int points = 3 * teeth * 2;
    for (int i = 0; i <= points; ++i)
    {
        outline.push_back({1.0f + 3.0f * static_cast<float>(i) / static_cast<float>(points),
                           i % 2 == 0 ? 2.0f : 9.0f});
    }
    outline.push_back({4.0f, 11.0f});
    return outline;
}

TEST(ColumnCoverage, CoversEachPixelByTheExactAreaOfTheOutline)
{
    struct Case
    {
        const char* name;
        Outline outline;
        Rect clip;
    };
    const Rect all{0.0f, 0.0f, 12.0f, 12.0f};
    const std::vector<Case> cases = {
        {"flat top a quarter into a row",
         {{0.0f, 1.25f}, {5.0f, 1.25f}, {5.0f, 4.0f}, {0.0f, 4.0f}},
         all},
        {"diagonal through one pixel", {{2.0f, 2.0f}, {3.0f, 3.0f}, {2.0f, 3.0f}}, all},
        {"a steep edge across many rows", {{1.0f, 0.5f}, {2.0f, 9.5f}, {1.0f, 9.5f}}, all},
        {"a shallow edge across columns",
         {{0.3f, 3.7f}, {10.6f, 5.2f}, {10.6f, 8.0f}, {0.3f, 8.0f}},
         all},
        {"one tooth per column", zig_zag(1), all},
        {"five teeth per column", zig_zag(5), all},
        {"forty teeth per column", zig_zag(40), all},
        {"drawn the other way round",
         {{0.0f, 8.0f}, {9.5f, 8.0f}, {6.2f, 0.4f}, {1.1f, 3.3f}},
         all},
        {"a spectrum-like outline",
         {{0.5f, 11.0f},
          {0.5f, 4.2f},
          {2.1f, 6.9f},
          {2.4f, 1.2f},
          {2.45f, 7.7f},
          {5.0f, 3.3f},
          {8.8f, 10.1f},
          {11.5f, 2.0f},
          {11.5f, 11.0f}},
         all},
        {"cut by a fractional clip on every side",
         {{-3.0f, 9.0f}, {6.0f, -4.0f}, {15.0f, 9.0f}, {6.0f, 16.0f}},
         Rect{1.4f, 2.3f, 8.2f, 6.1f}},
        {"a line through both clip edges",
         {{0.0f, -2.0f}, {10.0f, 14.0f}, {0.0f, 14.0f}},
         Rect{0.0f, 3.5f, 12.0f, 5.25f}},
    };
    for (const Case& c : cases)
    {
        ColumnCoverage coverage;
        coverage.start(c.clip);
        for (std::size_t i = 0; i < c.outline.size(); ++i)
        {
            coverage.add_line(c.outline[i], c.outline[(i + 1) % c.outline.size()]);
        }
        auto taken = take(coverage);
        for (int y = 0; y < 12; ++y)
        {
            for (int x = 0; x < 12; ++x)
            {
                const Rect pixel =
                    Rect{static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f}.intersection(
                        c.clip);
                const double exact = pixel.empty() ? 0.0 : area_inside(c.outline, pixel);
                const int expected = static_cast<int>(std::lround(exact * 255.0));
                const int actual = taken[{x, y}];
                EXPECT_NEAR(actual, expected, rounding)
                    << c.name << " at " << x << ", " << y << " (exact " << exact << ")";
            }
        }
    }
}

TEST(ColumnCoverage, RectanglesCoverAsTheirEdgesWould)
{
    const std::vector<Rect> rectangles = {
        {1.5f, 0.5f, 1.0f, 2.75f}, {3.2f, 1.1f, 0.3f, 0.2f},  {4.0f, 2.0f, 3.0f, 1.0f},
        {7.25f, 0.0f, 0.5f, 6.0f}, {-2.0f, 5.5f, 4.0f, 9.0f}, {8.0f, 3.0f, 0.0f, 2.0f},
    };
    const Rect clip{0.0f, 0.0f, 9.5f, 7.75f};
    ColumnCoverage by_lines;
    by_lines.start(clip);
    ColumnCoverage by_rectangles;
    by_rectangles.start(clip);
    for (const Rect& r : rectangles)
    {
        by_lines.add_line({r.x, r.y}, {r.right(), r.y});
        by_lines.add_line({r.right(), r.bottom()}, {r.x, r.bottom()});
        by_rectangles.add_rectangle(r);
    }
    const auto expected = take(by_lines);
    EXPECT_EQ(take(by_rectangles), expected);
    // A rectangle over whole pixels covers them whole, and its edges by the share inside.
    EXPECT_EQ(expected.at({4, 2}), 255);
    EXPECT_EQ(expected.at({1, 0}), 64);  // half a column, half a row
    EXPECT_EQ(expected.at({2, 2}), 128); // half a column, a whole row
    EXPECT_EQ(expected.at({2, 3}), 32);  // half a column, a quarter of a row
    EXPECT_EQ(expected.at({0, 7}), 191); // the clip ends three quarters into row 7
}

TEST(ColumnCoverage, HandsOnlyTheRowsAndColumnsTheOutlineReaches)
{
    ColumnCoverage coverage;
    coverage.start({0.0f, 0.0f, 100.0f, 100.0f});
    coverage.add_rectangle({20.0f, 30.5f, 3.0f, 2.0f});
    std::vector<int> covered_rows;
    int handed = 0;
    coverage.take_rows(
        [&](int x, int y, std::span<const std::uint8_t> row)
        {
            ++handed;
            EXPECT_EQ(x, 20);
            EXPECT_EQ(row.size(), 3U);
            if (row[0] != 0)
            {
                covered_rows.push_back(y);
            }
        });
    EXPECT_EQ(covered_rows, (std::vector<int>{30, 31, 32}));
    // At most the row below the bottom edge besides, which holds its differences.
    EXPECT_LE(handed, 4);
}

TEST(ColumnCoverage, RowsBelowTheOutlineRepeatUntilTheClipEnds)
{
    // The region below a line down to the clip's bottom: nothing marks the rows below the line,
    // they come out whole.
    ColumnCoverage coverage;
    coverage.start({0.0f, 0.0f, 4.0f, 6.0f});
    coverage.add_line({0.0f, 2.5f}, {4.0f, 2.5f});
    const auto taken = take(coverage);
    EXPECT_EQ(taken.size(), 16U); // rows 2 to 5
    EXPECT_EQ(taken.at({1, 2}), 128);
    EXPECT_EQ(taken.at({3, 5}), 255);
}

TEST(ColumnCoverage, TakingOrStartingAgainEmptiesIt)
{
    ColumnCoverage coverage;
    coverage.start({0.0f, 0.0f, 8.0f, 8.0f});
    coverage.add_rectangle({1.0f, 1.0f, 2.0f, 2.0f});
    EXPECT_EQ(take(coverage).size(), 4U);
    EXPECT_TRUE(take(coverage).empty());

    // Not taken, then started again over a clip of another shape.
    coverage.start({0.0f, 0.0f, 8.0f, 8.0f});
    coverage.add_rectangle({1.0f, 1.0f, 6.0f, 6.0f});
    coverage.start({0.0f, 0.0f, 5.0f, 3.0f});
    EXPECT_TRUE(take(coverage).empty());
    coverage.add_rectangle({0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(take(coverage).size(), 1U);
}

TEST(ColumnCoverage, LeavesOutWhatIsNotFiniteOrOutsideTheClip)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    ColumnCoverage coverage;
    coverage.start({0.0f, 0.0f, 8.0f, 8.0f});
    coverage.add_line({nan, 1.0f}, {4.0f, 1.0f});
    coverage.add_line({0.0f, 1.0f}, {infinity, 1.0f});
    coverage.add_line({2.0f, -infinity}, {3.0f, 1.0f});
    coverage.add_rectangle({1.0f, 1.0f, nan, 2.0f});
    coverage.add_rectangle({1.0f, 1.0f, 2.0f, infinity});
    coverage.add_rectangle({20.0f, 1.0f, 2.0f, 2.0f});
    coverage.add_line({-5.0f, 1.0f}, {-1.0f, 1.0f});
    EXPECT_TRUE(take(coverage).empty());

    coverage.start({0.0f, 0.0f, 0.0f, 8.0f});
    coverage.add_rectangle({0.0f, 0.0f, 4.0f, 4.0f});
    EXPECT_TRUE(take(coverage).empty());
}

} // namespace

/*
 * Tests a software canvas that draws paths, strokes, colours and linear gradients into an Image,
 * by reading back pixels as 0xRRGGBB integers. Small helpers compare pixels channel by channel
 * within a tolerance, list the non-black pixels, and list the pixels of an expected rectangle in
 * the same order, so whole pictures compare with one EXPECT_EQ. Several tests draw one scene
 * twice, once through the canvas and once through cairo directly or through the canvas's generic
 * path fill, and bound how far the two pictures differ. Each test builds its own Image and Canvas.
 * Within a test, the path, clip, scissor, global alpha and blend mode last across calls until
 * changed.
 */
#include "vorn_ui/render/canvas.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace
{

using vorn::ui::Color;
using vorn::ui::Point;
using vorn::ui::Rect;
using vorn::ui::render::BlendMode;
using vorn::ui::render::Canvas;
using vorn::ui::render::GradientStop;
using vorn::ui::render::Image;
using vorn::ui::render::LinearGradient;
using vorn::ui::render::Paint;

// Pixel values as Image::pixel returns them, with red in bits 16 to 23 and no alpha byte;
// red_color is the same red as a float Color.
constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t red = 0xFF0000;
constexpr Color red_color{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color white_color{1.0f, 1.0f, 1.0f, 1.0f};

// Index 0 picks red, 1 green and 2 blue: the shift is 16, 8 or 0 and the mask keeps one byte, so
// bits above 23 never take part. For example channel(0x12AB34, 1) shifts by 8 and yields 0xAB.
std::uint32_t channel(std::uint32_t rgb, int index)
{
    return (rgb >> (16 - 8 * index)) & 0xFFU;
}

// Whether every channel of `actual` lies within `tolerance` of `expected`.
::testing::AssertionResult near_rgb(std::uint32_t actual, std::uint32_t expected, int tolerance)
{
    // Only the three colour channels are checked; the loop stops at the first channel out of
    // range.
    for (int c = 0; c < 3; ++c)
    {
        const int difference =
            static_cast<int>(channel(actual, c)) - static_cast<int>(channel(expected, c));
        if (std::abs(difference) > tolerance)
        {
            // The message prints both pixels in hex, then switches the stream back to decimal for
            // the tolerance.
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x"
                                                 << expected << " within " << std::dec << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// The rows (at column x) whose pixel is not black.
std::vector<int> lit_rows(const Image& image, int x)
{
    // Rows are collected top to bottom, so the result compares directly with an ascending list of
    // expected rows.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
    {
        if (image.pixel(x, y) != black)
        {
            rows.push_back(y);
        }
    }
    return rows;
}

// The pixels of the image that are not black, as (x, y) pairs.
std::vector<std::pair<int, int>> lit_pixels(const Image& image)
{
    // Pixels are collected row by row and left to right in a row, the order pixels_of also uses,
    // so the two vectors are equal only when exactly the same pixels are lit.
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            if (image.pixel(x, y) != black)
            {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

// The pixels of a rectangle that lies on pixel boundaries, row by row. Coordinates are truncated
// to int, so for example {2, 3, 6, 4} yields x 2 to 7 on rows 3 to 6: 24 pixels.
std::vector<std::pair<int, int>> pixels_of(Rect area)
{
    std::vector<std::pair<int, int>> pixels;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
    {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
        {
            pixels.emplace_back(x, y);
        }
    }
    return pixels;
}

// The rectangle's corners are whole numbers, so it covers whole pixels only: every lit pixel must
// be fully red, with no antialiased fringe.
TEST(Canvas, FillsAPathOfLines)
{
    Image image(10, 10);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.move_to({2.0f, 3.0f});
    canvas.line_to({8.0f, 3.0f});
    canvas.line_to({8.0f, 7.0f});
    canvas.line_to({2.0f, 7.0f});
    canvas.close_path();
    canvas.fill(red_color);
    EXPECT_EQ(lit_pixels(image), pixels_of({2.0f, 3.0f, 6.0f, 4.0f}));
    EXPECT_EQ(image.pixel(2, 3), red);
    EXPECT_EQ(image.pixel(7, 6), red);
}

// rect adds to the open path, so the second fill paints both squares, the first one twice in the
// same red.
TEST(Canvas, ThePathStaysUntilANewOneBegins)
{
    Image image(10, 10);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({1.0f, 1.0f, 2.0f, 2.0f});
    canvas.fill(red_color);
    canvas.rect({5.0f, 5.0f, 2.0f, 2.0f});
    canvas.fill(red_color);
    // Two 2 × 2 squares make 8 pixels; painting the first again adds none.
    EXPECT_EQ(lit_pixels(image).size(), 8U);
    canvas.begin_path();
    canvas.fill(white_color);
    // The path emptied by begin_path fills nothing, so the count stays at 8 and (1, 1) keeps its
    // red instead of turning white.
    EXPECT_EQ(lit_pixels(image).size(), 8U);
    EXPECT_EQ(image.pixel(1, 1), red);
}

// The line runs along y = 5, a pixel boundary, so a stroke of even width w covers exactly w / 2
// whole rows on each side: width 4 covers rows 3 to 6. Width zero draws nothing.
TEST(Canvas, StrokesCoverTheirWidthAroundTheLine)
{
    struct Case
    {
        float width;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {2.0f, {4, 5}},
        {4.0f, {3, 4, 5, 6}},
        {6.0f, {2, 3, 4, 5, 6, 7}},
        {0.0f, {}},
    };
    for (const Case& c : cases)
    {
        // A fresh image for each width, so rows lit by one case cannot show up in the next.
        Image image(12, 10);
        Canvas canvas(image);
        canvas.begin_path();
        canvas.move_to({0.0f, 5.0f});
        canvas.line_to({12.0f, 5.0f});
        canvas.stroke(red_color, c.width);
        // Column 6 lies in the middle of the 12-wide line, away from its ends.
        EXPECT_EQ(lit_rows(image, 6), c.rows) << c.width;
        for (const int row : c.rows)
        {
            EXPECT_EQ(image.pixel(6, row), red) << c.width;
        }
    }
}

// The outline runs along 2.5 and 7.5, pixel centres, so a stroke of width 1 spans exactly 2 to 3
// and 7 to 8. The lit pixels form the ring of the 6 × 6 square from (2, 2) to (7, 7): 36 − 16 = 20
// pixels, each fully white.
TEST(Canvas, AStrokeOfOddWidthOnAPixelCentreIsCrisp)
{
    Image image(10, 10);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({2.5f, 2.5f, 5.0f, 5.0f});
    canvas.stroke(white_color, 1.0f);
    EXPECT_EQ(image.pixel(2, 2), 0xFFFFFFU);
    EXPECT_EQ(image.pixel(7, 5), 0xFFFFFFU);
    // (3, 3) lies just inside the ring and (1, 2) just outside it; both stay black.
    EXPECT_EQ(image.pixel(3, 3), black);
    EXPECT_EQ(image.pixel(1, 2), black);
    EXPECT_EQ(lit_pixels(image).size(), 20U);
}

TEST(Canvas, GradientsPassThroughTheirStops)
{
    // One row, 100 pixels; pixel x samples the gradient at (x + 0.5) / 100.
    Image image(100, 1);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 100.0f, 1.0f});
    // The gradient vector spans the whole row, so t at a pixel is its centre's x divided by 100.
    // Each expected colour interpolates linearly between the two stops around t.
    canvas.fill(LinearGradient{{0.0f, 0.0f},
                               {100.0f, 0.0f},
                               {GradientStop{0.0f, red_color},
                                GradientStop{0.5f, Color{0.0f, 1.0f, 0.0f, 1.0f}},
                                GradientStop{1.0f, Color{0.0f, 0.0f, 1.0f, 1.0f}}}});
    // pixman interpolates in fixed point: a step of one in 255 either way is its rounding.
    constexpr int rounding = 1;
    struct Case
    {
        int x;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {0, 0xFC0300},  // t = 0.005: 1 % of the way from red to green
        {12, 0xBF4000}, // t = 0.125: a quarter of the way
        {49, 0x03FC00}, // t = 0.495
        {50, 0x00FC03}, // t = 0.505: past the middle stop, towards blue
        {75, 0x007D82}, // t = 0.755
        {99, 0x0003FC}, // t = 0.995
    };
    for (const Case& c : cases)
    {
        // Each sampled pixel must be within one step per channel of the worked colour.
        EXPECT_TRUE(near_rgb(image.pixel(c.x, 0), c.expected, rounding)) << c.x;
    }
}

TEST(Canvas, GradientColoursContinueBeyondTheEndStops)
{
    Image image(100, 1);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 100.0f, 1.0f});
    // The gradient only spans x 25 to 75. Pixel 24 samples at 24.5, before the start, and pixel 76
    // at 76.5, past the end. Both must take the end stops' colours exactly, red before and blue
    // after.
    canvas.fill(LinearGradient{
        {25.0f, 0.0f},
        {75.0f, 0.0f},
        {GradientStop{0.0f, red_color}, GradientStop{1.0f, Color{0.0f, 0.0f, 1.0f, 1.0f}}}});
    EXPECT_EQ(image.pixel(0, 0), red);
    EXPECT_EQ(image.pixel(24, 0), red);
    EXPECT_EQ(image.pixel(76, 0), 0x0000FFU);
    EXPECT_EQ(image.pixel(99, 0), 0x0000FFU);
}

TEST(Canvas, GradientsMatchCairosOwnInEveryDirection)
{
    // The canvas draws horizontal gradients its own way; every gradient must come out as cairo
    // draws it: a wavy path, translucent stops, a global alpha, a clip. pixman steps along a
    // gradient from where each span starts, so its colours move by one step here and there.
    constexpr int pixman_stepping = 1;
    // Four directions: horizontal with fractional ends, horizontal running right to left,
    // vertical, and diagonal. The stops are left empty here and filled in for each gradient in the
    // loop.
    const std::vector<LinearGradient> gradients = {
        {{10.3f, 50.0f}, {90.7f, 50.0f}, {}},
        {{95.0f, 3.0f}, {5.0f, 3.0f}, {}},
        {{0.0f, 10.0f}, {0.0f, 70.0f}, {}},
        {{10.0f, 10.0f}, {80.0f, 60.0f}, {}},
    };
    // The later stops are translucent and the middle offset is not a round fraction, so both
    // interpolation and alpha take part.
    const std::vector<GradientStop> stops = {{0.0f, Color{0.9f, 0.2f, 0.1f, 1.0f}},
                                             {0.707f, Color{0.1f, 0.5f, 0.9f, 0.6f}},
                                             {1.0f, Color{0.2f, 0.9f, 0.3f, 0.8f}}};
    constexpr float global_alpha = 0.7f;
    const Rect clip{3.0f, 2.0f, 90.0f, 70.0f};
    // Builds in cairo the path the canvas builds below: a sine wave closed down to y = 75.
    const auto wave = [](cairo_t* cr)
    {
        cairo_move_to(cr, 4.5, 75.0);
        for (int i = 0; i <= 60; ++i)
        {
            cairo_line_to(cr, 4.5 + i * 1.5, 40.0 + 30.0 * std::sin(i * 0.3));
        }
        cairo_line_to(cr, 94.5, 75.0);
        cairo_close_path(cr);
    };
    // Taken by value, so each gradient gets its stops without changing the list.
    for (LinearGradient gradient : gradients)
    {
        gradient.stops = stops;
        Image drawn(100, 80);
        Canvas canvas(drawn);
        canvas.set_clip(clip);
        canvas.set_global_alpha(global_alpha);
        canvas.begin_path();
        canvas.move_to({4.5f, 75.0f});
        for (int i = 0; i <= 60; ++i)
        {
            // The canvas path is worked out in float while the cairo path uses double, so vertices
            // can differ in their last bits.
            canvas.line_to({4.5f + static_cast<float>(i) * 1.5f,
                            40.0f + 30.0f * static_cast<float>(std::sin(i * 0.3))});
        }
        canvas.line_to({94.5f, 75.0f});
        canvas.close_path();
        canvas.fill(gradient);

        Image expected(100, 80);
        // Draws straight into the reference image's own cairo surface; the context and pattern are
        // destroyed once the fill is done.
        cairo_t* const cr = cairo_create(expected.surface());
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
        wave(cr);
        cairo_pattern_t* const pattern = cairo_pattern_create_linear(
            gradient.start.x, gradient.start.y, gradient.end.x, gradient.end.y);
        for (const GradientStop& stop : stops)
        {
            // The reference folds the global alpha into each stop's alpha; the canvas, given the
            // alpha separately, must come out the same.
            cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.color.r, stop.color.g,
                                              stop.color.b, stop.color.a * global_alpha);
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_destroy(cr);

        // Counts every pixel outside the tolerance, so a failure reports how many pixels differ,
        // not only the first.
        int differing = 0;
        for (int y = 0; y < 80; ++y)
        {
            for (int x = 0; x < 100; ++x)
            {
                differing +=
                    near_rgb(drawn.pixel(x, y), expected.pixel(x, y), pixman_stepping) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0) << gradient.start.x << ", " << gradient.start.y << " to "
                                << gradient.end.x << ", " << gradient.end.y;
    }
}

// How far two pictures lie apart: the largest difference of a channel, and the mean of each
// pixel's largest one.
struct Difference
{
    // The largest channel difference over all pixels.
    int largest = 0;
    // The sum of each pixel's largest channel difference, divided by the pixel count at the end.
    double mean = 0.0;
};

// Walks a's dimensions only, so b must be at least as large. For example, two pixels whose worst
// channels differ by 3 and 0 give largest 3 and mean 1.5.
Difference difference(const Image& a, const Image& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
    {
        for (int x = 0; x < a.width(); ++x)
        {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
            {
                largest = std::max(largest, std::abs(static_cast<int>(channel(a.pixel(x, y), c)) -
                                                     static_cast<int>(channel(b.pixel(x, y), c))));
            }
            d.largest = std::max(d.largest, largest);
            d.mean += largest;
        }
    }
    d.mean /= static_cast<double>(a.width()) * a.height();
    return d;
}

// The region below `points` down to `bottom`, filled by cairo through the canvas's own path.
void fill_below_by_cairo(Canvas& canvas, const std::vector<Point>& points, float bottom,
                         const Paint& paint)
{
    // A fresh path: down from the first point's x at the bottom, along every point, down at the
    // last point's x, closed. Unlike fill_below, every point is used as given, and points must not
    // be empty because front and back are read. The generic path fill then makes it the reference
    // for fill_below.
    canvas.begin_path();
    canvas.move_to({points.front().x, bottom});
    for (const Point& point : points)
    {
        canvas.line_to(point);
    }
    canvas.line_to({points.back().x, bottom});
    canvas.close_path();
    canvas.fill(paint);
}

TEST(Canvas, FillBelowLooksLikeCairosFillOfTheSamePath)
{
    // cairo samples each pixel on 15 sub-rows (its scan converter's grid), so where an edge
    // runs nearly level an edge pixel's coverage is off by up to a fifteenth; the canvas's own
    // areas are exact. Off by more than that, or off on average, the pictures would differ.
    const auto sampling_tolerance = [](int contrast) { return contrast / 15 + 1; };
    constexpr double mean_tolerance = 0.2;
    // A fixed seed, so the noisy points are the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(0.0f, 1.0f);
    std::vector<Point> smooth;
    std::vector<Point> noisy;
    for (int i = 0; i <= 120; ++i)
    {
        // 121 points 1.5 pixels apart, from x = 10.25 to 190.25, between heights 25 and 95.
        smooth.push_back({10.25f + static_cast<float>(i) * 1.5f,
                          60.0f + 35.0f * std::sin(static_cast<float>(i) * 0.11f)});
    }
    // Five points per pixel column, each anywhere between heights 20 and 100.
    for (int i = 0; i <= 900; ++i)
    {
        noisy.push_back({10.3f + static_cast<float>(i) * 0.2f, 20.0f + 80.0f * noise(random)});
    }
    // Only four points, whose first and last x are fractional, so the vertical sides of the region
    // fall inside pixels.
    const std::vector<Point> ends = {
        {5.6f, 40.3f}, {50.2f, 10.7f}, {120.1f, 90.2f}, {190.7f, 30.4f}};
    const Color yellow{0.9f, 0.8f, 0.2f, 1.0f};
    // A horizontal gradient over the span of the points, with a stop at a fraction that is not
    // round.
    const LinearGradient gradient{
        {10.0f, 0.0f}, {190.0f, 0.0f}, {{0.0f, white_color}, {0.707f, yellow}, {1.0f, yellow}}};
    const Color translucent{0.3f, 0.9f, 0.5f, 0.6f};
    const Rect whole{0.0f, 0.0f, 200.0f, 120.0f};
    const Color background = Color::rgba8(0x20, 0x30, 0x40);
    struct Case
    {
        const char* name;
        // A reference to smooth, noisy or ends, which outlive every case.
        const std::vector<Point>& points;
        float bottom;
        Paint paint;
        Rect clip;
        std::optional<Rect> scissor;
        float global_alpha;
    };
    // The clipped case has fractional clip and scissor edges. In the last case the bottom at 50
    // lies inside the smooth curve's range of 25 to 95, so the region crosses its own bottom line.
    const std::vector<Case> cases = {
        {"smooth, a colour", smooth, 110.0f, yellow, whole, std::nullopt, 1.0f},
        {"smooth, a gradient", smooth, 110.0f, gradient, whole, std::nullopt, 1.0f},
        {"noisy, a colour", noisy, 110.0f, yellow, whole, std::nullopt, 1.0f},
        {"noisy, a gradient", noisy, 110.0f, gradient, whole, std::nullopt, 1.0f},
        {"noisy, translucent and faded", noisy, 105.6f, translucent, whole, std::nullopt, 0.7f},
        {"ends at fractional x", ends, 110.0f, gradient, whole, std::nullopt, 1.0f},
        {"ends, translucent and faded", ends, 105.6f, translucent, whole, std::nullopt, 0.7f},
        {"noisy, clipped and cut by a scissor",
         noisy,
         110.0f,
         gradient,
         {20.5f, 30.25f, 150.3f, 80.0f},
         Rect{0.0f, 0.0f, 160.6f, 70.6f},
         1.0f},
        {"above the bottom", smooth, 50.0f, yellow, whole, std::nullopt, 1.0f},
    };
    for (const Case& c : cases)
    {
        Image drawn(200, 120);
        Image expected(200, 120);
        // Both images get the same background, clip, scissor and global alpha, so only the filling
        // call differs.
        for (Image* image : {&drawn, &expected})
        {
            Canvas canvas(*image);
            canvas.clear(background);
            canvas.set_clip(c.clip);
            if (c.scissor)
            {
                canvas.set_scissor(*c.scissor);
            }
            canvas.set_global_alpha(c.global_alpha);
            // drawn goes through fill_below, expected through the generic fill of the equivalent
            // path.
            if (image == &drawn)
            {
                canvas.fill_below(c.points, c.bottom, c.paint);
            }
            else
            {
                fill_below_by_cairo(canvas, c.points, c.bottom, c.paint);
            }
        }
        const Difference d = difference(drawn, expected);
        // The brightest colour against the background, channel by channel.
        EXPECT_LE(d.largest, sampling_tolerance(0xFF - 0x20)) << c.name;
        EXPECT_LE(d.mean, mean_tolerance) << c.name;
    }
}

TEST(Canvas, FillBelowTakesTheFiniteOnesOfItsPointsAndKeepsThePath)
{
    // NaN and infinity stand for non-finite input that fill_below has to skip.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Image image(10, 10);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 1.0f, 1.0f});
    // The NaN point and the one at negative infinity are dropped, leaving (2, 5) and (6, 5). The
    // region is then x 2 to 6 down to 8: 12 pixels. The 1 × 1 rectangle already in the path is not
    // filled by this call.
    canvas.fill_below(
        std::vector<Point>{{2.0f, 5.0f}, {nan, 1.0f}, {4.0f, -infinity}, {6.0f, 5.0f}}, 8.0f,
        red_color);
    EXPECT_EQ(lit_pixels(image), pixels_of({2.0f, 5.0f, 4.0f, 3.0f}));
    // No points, one point, and a NaN bottom each draw nothing, so the count below stays 12 and no
    // white appears.
    canvas.fill_below(std::vector<Point>{}, 8.0f, white_color);
    canvas.fill_below(std::vector<Point>{{1.0f, 1.0f}}, 8.0f, white_color);
    canvas.fill_below(std::vector<Point>{{1.0f, 1.0f}, {3.0f, 1.0f}}, nan, white_color);
    EXPECT_EQ(lit_pixels(image).size(), 12U);
    // The path built before is still there.
    canvas.fill(white_color);
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFU);
}

TEST(Canvas, FillBelowLeavesGradientsThatAreNotHorizontalToCairo)
{
    // The points start and end at fractional x, and the gradient runs vertically.
    const std::vector<Point> points = {{3.5f, 20.0f}, {20.0f, 4.2f}, {36.5f, 18.0f}};
    const LinearGradient vertical{
        {0.0f, 0.0f}, {0.0f, 40.0f}, {{0.0f, red_color}, {1.0f, white_color}}};
    Image drawn(40, 40);
    Image expected(40, 40);
    Canvas drawing(drawn);
    drawing.fill_below(points, 35.0f, vertical);
    Canvas reference(expected);
    fill_below_by_cairo(reference, points, 35.0f, vertical);
    // Zero difference: for this gradient, fill_below has to produce exactly what the generic path
    // fill produces.
    EXPECT_EQ(difference(drawn, expected).largest, 0);
}

// In every case the lit pixels must be exactly the intersection of clip and scissor, whichever of
// the three ways draws the whole image. Over black, a DestinationAlpha fill of white yields s,
// which is white, so the blended ways light every pixel they reach.
TEST(Canvas, DrawsOnlyInsideTheClipAndTheScissor)
{
    struct Case
    {
        const char* name;
        Rect clip;
        std::optional<Rect> scissor;
        Rect drawn;
    };
    const Rect whole{0.0f, 0.0f, 10.0f, 10.0f};
    const std::vector<Case> cases = {
        {"nothing set", whole, std::nullopt, whole},
        {"clip", {1.0f, 2.0f, 3.0f, 4.0f}, std::nullopt, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"scissor", whole, Rect{2.0f, 2.0f, 4.0f, 4.0f}, {2.0f, 2.0f, 4.0f, 4.0f}},
        {"scissor cut by the clip",
         {0.0f, 0.0f, 5.0f, 5.0f},
         Rect{3.0f, 3.0f, 5.0f, 5.0f},
         {3.0f, 3.0f, 2.0f, 2.0f}},
        {"scissor outside the clip", {0.0f, 0.0f, 5.0f, 5.0f}, Rect{6.0f, 6.0f, 2.0f, 2.0f}, {}},
        {"empty scissor", whole, Rect{2.0f, 2.0f, 0.0f, 0.0f}, {}},
    };
    // Filled by cairo, blended as separate rectangles, blended through cairo's coverage (the
    // slightly rounded corners still cover every pixel).
    const std::vector<const char*> ways = {"filled", "blended", "blended, rounded"};
    for (const Case& c : cases)
    {
        // Each way gets a fresh image and canvas, so the blend mode set for one way does not carry
        // into the next.
        for (std::size_t way = 0; way < ways.size(); ++way)
        {
            Image image(10, 10);
            Canvas canvas(image);
            canvas.set_clip(c.clip);
            if (c.scissor)
            {
                canvas.set_scissor(*c.scissor);
            }
            canvas.begin_path();
            if (way == 2)
            {
                // A radius of 0.01 leaves each corner pixel covered all but a sliver, which is
                // still above zero and so lit.
                canvas.rounded_rect(whole, 0.01f);
            }
            else
            {
                canvas.rect(whole);
            }
            if (way == 0)
            {
                canvas.fill(red_color);
            }
            else
            {
                canvas.set_blend_mode(BlendMode::DestinationAlpha);
                canvas.fill(white_color);
            }
            EXPECT_EQ(lit_pixels(image), pixels_of(c.drawn)) << c.name << ", " << ways[way];
        }
    }
}

// A scissor set and then reset must leave the earlier clip and the open path in force.
TEST(Canvas, ResettingTheScissorKeepsTheClipAndThePath)
{
    Image image(10, 10);
    Canvas canvas(image);
    canvas.set_clip({0.0f, 0.0f, 5.0f, 10.0f});
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 10.0f, 10.0f});
    canvas.set_scissor({0.0f, 0.0f, 2.0f, 2.0f});
    canvas.reset_scissor();
    canvas.fill(red_color);
    // The fill covers exactly the clip, the left half, not the 2 × 2 scissor.
    EXPECT_EQ(lit_pixels(image), pixels_of({0.0f, 0.0f, 5.0f, 10.0f}));
    EXPECT_EQ(canvas.clip(), (Rect{0.0f, 0.0f, 5.0f, 10.0f}));
}

// Each case is drawn three ways: a fill, a thick stroke, and a gradient whose two stops share one
// colour. All three must scale alpha alike. Alpha 3 clamps to 1, so half-transparent white gives
// 0x80, while a half of a half gives 0.25 × 255 = 63.75, so 0x40.
TEST(Canvas, GlobalAlphaMultipliesEveryColour)
{
    // cairo keeps colours in 16 bits and rounds on the way to 8: one step either way.
    constexpr int rounding = 1;
    struct Case
    {
        const char* name;
        float global_alpha;
        Color color;
        std::uint32_t expected; // over black
    };
    const std::vector<Case> cases = {
        {"opaque", 1.0f, white_color, 0xFFFFFF},
        {"half", 0.5f, white_color, 0x808080},
        {"half of a half-transparent colour", 0.5f, Color{1.0f, 1.0f, 1.0f, 0.5f}, 0x404040},
        {"none", 0.0f, white_color, 0x000000},
        {"clamped above one", 3.0f, Color{1.0f, 1.0f, 1.0f, 0.5f}, 0x808080},
    };
    for (const Case& c : cases)
    {
        for (int kind = 0; kind < 3; ++kind)
        {
            Image image(4, 4);
            Canvas canvas(image);
            canvas.set_global_alpha(c.global_alpha);
            canvas.begin_path();
            canvas.rect({0.0f, 0.0f, 4.0f, 4.0f});
            if (kind == 0)
            {
                canvas.fill(c.color);
            }
            else if (kind == 1)
            {
                // A width of 10 reaches 5 pixels on each side of the edges, so the stroke covers
                // (1, 1) from the outline of the 4 × 4 square.
                canvas.stroke(c.color, 10.0f);
            }
            else
            {
                canvas.fill(
                    LinearGradient{{0.0f, 0.0f},
                                   {4.0f, 0.0f},
                                   {GradientStop{0.0f, c.color}, GradientStop{1.0f, c.color}}});
            }
            EXPECT_TRUE(near_rgb(image.pixel(1, 1), c.expected, rounding)) << c.name << " " << kind;
        }
    }
}

// clear writes the colour over black inside the clip instead of blending it with what is there.
// Half-transparent blue becomes 0.5 × 255 = 127.5, so 0x80, with no trace of the red below. Pixels
// outside the clip keep their red.
TEST(Canvas, ClearReplacesTheClipWithTheColourOverBlack)
{
    Image image(6, 6);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 6.0f, 6.0f});
    canvas.fill(red_color);
    canvas.set_clip({2.0f, 2.0f, 2.0f, 2.0f});
    canvas.clear(Color{0.0f, 0.0f, 1.0f, 0.5f});
    EXPECT_TRUE(near_rgb(image.pixel(2, 2), 0x000080, 1));
    EXPECT_TRUE(near_rgb(image.pixel(3, 3), 0x000080, 1));
    EXPECT_EQ(image.pixel(1, 1), red);
    EXPECT_EQ(image.pixel(4, 4), red);
    // The path is still there.
    canvas.set_clip({0.0f, 0.0f, 6.0f, 6.0f});
    canvas.fill(white_color);
    EXPECT_EQ(image.pixel(3, 3), 0xFFFFFFU);
}

// out = s + d·(1 − d) per channel, with s the colour times its alpha, worked out by hand and
// rounded to the nearest of 255 steps.
TEST(Canvas, DestinationAlphaBlendTable)
{
    struct Case
    {
        const char* name;
        std::uint32_t destination;
        Color color;
        float global_alpha;
        std::uint32_t expected;
    };
    const Color analyzer{0.85f, 0.95f, 1.0f, 0.8f}; // s = (0.68, 0.76, 0.8)
    const std::vector<Case> cases = {
        // d = 0: s alone. 0.68 × 255 = 173.4, 0.76 × 255 = 193.8, 0.8 × 255 = 204.
        {"over black", 0x000000, analyzer, 1.0f, 0xADC2CC},
        // d = 1: d·(1 − d) = 0, so s again.
        {"over white", 0xFFFFFF, analyzer, 1.0f, 0xADC2CC},
        // d = 128/255 = 0.50196: d·(1 − d) = 0.25000; 0.93 → 237.15; 1.01 and 1.05 clamp.
        {"over mid grey", 0x808080, analyzer, 1.0f, 0xEDFFFF},
        // d = 64/255 = 0.25098: d·(1 − d) = 0.18799; 0.86799 → 221.34, 0.94799 → 241.74,
        // 0.98799 → 251.94.
        {"over dark grey", 0x404040, analyzer, 1.0f, 0xDDF2FC},
        // Per channel: r d = 1 → 0.68; g d = 0 → 0.76; b d = 128/255 → 1.05 → 1.
        {"over a mixed colour", 0xFF0080, analyzer, 1.0f, 0xADC2FF},
        // s = 0: d·(1 − d) alone; 0.25 → 63.75.
        {"transparent colour darkens mid grey", 0x808080, Color{1.0f, 1.0f, 1.0f, 0.0f}, 1.0f,
         0x404040},
        // s = 0.5 from the global alpha: 127.5 rounds up.
        {"global alpha", 0x000000, white_color, 0.5f, 0x808080},
        // d = 192/255 = 0.75294: d·(1 − d) = 0.18603; 0.5 + 0.18603 = 0.68603 → 174.94.
        {"global alpha over light grey", 0xC0C0C0, white_color, 0.5f, 0xAFAFAF},
    };
    for (const Case& c : cases)
    {
        // Each case paints the whole 3 × 3 image in the destination colour, then blends only the
        // centre pixel. The neighbours must keep the destination exactly, so the blend stays
        // inside the path.
        Image image(3, 3);
        Canvas canvas(image);
        canvas.begin_path();
        canvas.rect({0.0f, 0.0f, 3.0f, 3.0f});
        // Rebuilds the destination as a Color from its 0xRRGGBB value.
        canvas.fill(Color::rgba8((c.destination >> 16) & 0xFF, (c.destination >> 8) & 0xFF,
                                 c.destination & 0xFF));
        // A new path, so the second fill covers only the centre pixel and not the whole first
        // rectangle again.
        canvas.begin_path();
        canvas.rect({1.0f, 1.0f, 1.0f, 1.0f});
        // Set after the background fill, so the background is drawn at full alpha with SourceOver.
        canvas.set_global_alpha(c.global_alpha);
        canvas.set_blend_mode(BlendMode::DestinationAlpha);
        canvas.fill(c.color);
        // An exact comparison: the table's values are already rounded to the nearest of 255 steps.
        EXPECT_EQ(image.pixel(1, 1), c.expected) << c.name;
        EXPECT_EQ(image.pixel(0, 1), c.destination) << c.name;
        EXPECT_EQ(image.pixel(2, 2), c.destination) << c.name;
    }
}

// White blended over black moves each pixel by its coverage alone, so the picture shows it.
TEST(Canvas, DestinationAlphaBlendCoversRectanglesByTheirExactArea)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> rectangles;
        std::optional<Rect> scissor;
        // Grey levels, with rows[y][x] standing for the pixel at (x, y).
        std::vector<std::vector<int>> rows; // the first 4 × 4 pixels, 0..255
    };
    const std::vector<Case> cases = {
        {"half a pixel each side",
         {{0.5f, 0.0f, 1.0f, 1.0f}},
         std::nullopt,
         {{128, 128, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // 0.3 + 0.4 of pixel 0's width: 0.7 × 255 = 178.5.
        {"neighbours share a pixel",
         {{0.2f, 0.0f, 0.3f, 1.0f}, {0.5f, 0.0f, 0.4f, 1.0f}},
         std::nullopt,
         {{179, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // Rows 0.5, 1, 1, 0.25 of a column 1 wide.
        {"a tall bar",
         {{1.0f, 0.5f, 1.0f, 2.75f}},
         std::nullopt,
         {{0, 128, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 64, 0, 0}}},
        // 0.35 × 255 = 89.25; the flat rectangles have no area and change nothing.
        {"thin, with rectangles of no area",
         {{0.0f, 0.0f, 1.0f, 0.35f}, {2.0f, 1.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 2.0f}},
         std::nullopt,
         {{89, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"cut by the scissor",
         {{0.0f, 0.0f, 4.0f, 1.0f}},
         Rect{1.5f, 0.0f, 1.0f, 4.0f},
         {{0, 128, 128, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"beyond the image",
         {{-2.0f, 3.0f, 9.0f, 9.0f}},
         std::nullopt,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}}},
        // Two rectangles over the same half pixel cover it half, not whole (cairo's coverage).
        {"overlapping rectangles count once",
         {{0.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
         std::nullopt,
         {{128, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    // cairo rasterises overlapping rectangles on its own grid: a step either way.
    constexpr int cairo_grid = 1;
    // Each case starts on a fresh black 4 × 4 image with no clip set.
    for (const Case& c : cases)
    {
        Image image(4, 4);
        Canvas canvas(image);
        if (c.scissor)
        {
            canvas.set_scissor(*c.scissor);
        }
        canvas.begin_path();
        for (const Rect& r : c.rectangles)
        {
            // All rectangles go into one path and are filled together, so overlaps are counted
            // once.
            canvas.rect(r);
        }
        canvas.set_blend_mode(BlendMode::DestinationAlpha);
        canvas.fill(white_color);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                const auto expected = static_cast<std::uint32_t>(
                    c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
                // Multiplying by 0x010101 copies the grey level into all three channels: for
                // example 128 becomes 0x808080.
                EXPECT_TRUE(near_rgb(image.pixel(x, y), expected * 0x010101U, cairo_grid))
                    << c.name << " at " << x << ", " << y;
            }
        }
    }
}

TEST(Canvas, DestinationAlphaBlendMovesEdgePixelsByTheirCoverage)
{
    // A rectangle from x = 0.5: column 0 is half covered, column 1 fully. Over black,
    // out = 0 + (s − 0)·coverage: 0.68 × 0.5 × 255 = 86.7 for red, 0.76 → 96.9, 0.8 → 102.
    // A half is held as 128 of 255, hence one step either way.
    constexpr int mask_rounding = 1;
    Image image(3, 1);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.rect({0.5f, 0.0f, 2.5f, 1.0f});
    canvas.set_blend_mode(BlendMode::DestinationAlpha);
    canvas.fill(Color{0.85f, 0.95f, 1.0f, 0.8f});
    EXPECT_TRUE(near_rgb(image.pixel(0, 0), 0x576166, mask_rounding));
    // Column 1 is fully covered, so it gets s alone, exactly as in the table over black.
    EXPECT_EQ(image.pixel(1, 0), 0xADC2CCU);
}

TEST(Canvas, DestinationAlphaBlendFollowsThePathShape)
{
    // A triangle: only the pixels it covers change, and the path stays for another fill.
    Image image(8, 8);
    Canvas canvas(image);
    canvas.begin_path();
    canvas.move_to({0.0f, 0.0f});
    canvas.line_to({8.0f, 0.0f});
    canvas.line_to({0.0f, 8.0f});
    canvas.close_path();
    canvas.set_blend_mode(BlendMode::DestinationAlpha);
    canvas.fill(white_color);
    // (1, 1) is well inside the edge x + y = 8, while (6, 6) lies beyond it.
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFU);
    EXPECT_EQ(image.pixel(6, 6), black);
    // The edge runs from corner (8, 0) to corner (7, 1) of this pixel, cutting it in half.
    EXPECT_TRUE(near_rgb(image.pixel(7, 0), 0x808080U, 1)); // half covered; the mask rounds
    // The second fill reuses the kept path. Over white, d = 1 makes d·(1 − d) zero, so a covered
    // pixel stays white.
    canvas.fill(white_color);
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFU);
}

TEST(Canvas, TheBlendModeStaysUntilSetBack)
{
    // Over mid grey (d = 128/255) white blends to 1 + d·(1 − d), clamped to white, in both
    // rectangles; then, set back to SourceOver, half-transparent black darkens the third.
    Image image(6, 2);
    Canvas canvas(image);
    // A new canvas starts in SourceOver.
    EXPECT_EQ(canvas.blend_mode(), BlendMode::SourceOver);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 6.0f, 2.0f});
    canvas.fill(Color::rgba8(0x80, 0x80, 0x80));
    canvas.set_blend_mode(BlendMode::DestinationAlpha);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 2.0f, 2.0f});
    canvas.fill(white_color);
    EXPECT_EQ(canvas.blend_mode(), BlendMode::DestinationAlpha);
    canvas.begin_path();
    canvas.rect({2.0f, 0.0f, 2.0f, 2.0f});
    canvas.fill(white_color);
    canvas.set_blend_mode(BlendMode::SourceOver);
    canvas.begin_path();
    canvas.rect({4.0f, 0.0f, 2.0f, 2.0f});
    // SourceOver: half-transparent black over 0x80 grey halves it, 128 × 0.5 = 64, so 0x40.
    canvas.fill(Color{0.0f, 0.0f, 0.0f, 0.5f});
    EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFU);
    EXPECT_EQ(image.pixel(3, 1), 0xFFFFFFU);
    // cairo keeps colours in 16 bits and rounds on the way to 8: one step either way.
    EXPECT_TRUE(near_rgb(image.pixel(5, 1), 0x404040U, 1));
}

// With DestinationAlpha set, a gradient fill throws vorn::FatalError, even when both stops share
// one colour.
TEST(Canvas, TheDestinationAlphaBlendRefusesAGradient)
{
    Image image(4, 4);
    Canvas canvas(image);
    canvas.set_blend_mode(BlendMode::DestinationAlpha);
    canvas.begin_path();
    canvas.rect({0.0f, 0.0f, 4.0f, 4.0f});
    EXPECT_THROW(canvas.fill(LinearGradient{
                     {0.0f, 0.0f},
                     {4.0f, 0.0f},
                     {GradientStop{0.0f, white_color}, GradientStop{1.0f, white_color}}}),
                 vorn::FatalError);
}

} // namespace

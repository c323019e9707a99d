/*
 * Tests the geometry and drawing of the analyzer view. analyzer_shapes turns a frame (bounds,
 * scale, sample rate, colours) and a spectrum snapshot into bars, an outline and gain bars. The
 * tests check these against frequency_position and cover silent, unconfigured, empty and
 * zero-sized cases. threshold_curve_points is checked for its point count and its formula. A fixed
 * snapshot drawn by draw_analyzer is compared with a golden image.
 */
#include "editor/analyzer/analyzer_view.hpp"

#include "tests/vorn_ui/support/golden_image.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/render/image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using quorvantilla::analyzer_shapes;
using quorvantilla::AnalyzerFrame;
using quorvantilla::frequency_position;
using quorvantilla::SpectrumSnapshot;
using quorvantilla::threshold_curve_points;
using vorn::ui::Color;
using vorn::ui::Rect;

// Positions are computed in f32 like the drawing; this is far below a pixel.
constexpr float position_tolerance = 1e-3f;

AnalyzerFrame frame_of(Rect bounds, float rate_hz = 48000.0f)
{
    return {.bounds = bounds,
            .scale = 1.0f,
            .rate_hz = rate_hz,
            .text_color = Color::rgba8(10, 10, 10),
            .border_color = Color::rgba8(10, 10, 10),
            .border_width = 1.0f};
}

// Every bin gets the same envelope, with a threshold of -12 dB and a center of 420 Hz that the
// threshold-curve tests depend on.
std::unique_ptr<SpectrumSnapshot> snapshot_of(std::size_t bins, float envelope = 1.0f)
{
    auto snapshot = std::make_unique<SpectrumSnapshot>();
    snapshot->num_bins = bins;
    snapshot->threshold_db = -12.0f;
    snapshot->center_frequency = 420.0f;
    for (std::size_t i = 0; i < bins; ++i)
    {
        snapshot->envelope[i] = envelope;
    }
    return snapshot;
}

TEST(Analyzer, TheFirstBarAt48kHzWith1025BinsIsBinTwo)
{
    const auto snapshot = snapshot_of(1025);
    const Rect bounds{10, 20, 666, 506};
    const auto shapes = analyzer_shapes(frame_of(bounds), *snapshot);
    ASSERT_FALSE(shapes.bars.empty());
    // Bin 1 lies at about 23.4 Hz, left of 30 Hz; bin 2 at about 46.8 Hz.
    const float t2 = frequency_position(2.0f / 1025.0f * 24000.0f);
    EXPECT_NEAR(shapes.bars.front().x, bounds.x + t2 * bounds.width, position_tolerance);
    // An envelope of 1.0 (0 dB) reaches 80 % of the height above the bottom.
    EXPECT_NEAR(shapes.bars.front().y, bounds.y + 0.2f * bounds.height, position_tolerance);
    for (std::size_t i = 1; i < shapes.bars.size(); ++i)
    {
        EXPECT_GE(shapes.bars[i].x - shapes.bars[i - 1].x, 1.5f + 0.5f)
            << "bars stay at least the line width and half a pixel apart";
    }
    // The outline starts at the bin before the first one that would have come too close.
    EXPECT_GT(shapes.outline.size(), 100u) << "the dense part is one outline";
    EXPECT_EQ(shapes.outline.front().y, bounds.bottom());
    EXPECT_EQ(shapes.outline.back().y, bounds.bottom());
    EXPECT_EQ(shapes.outline.front().x, shapes.bars.back().x)
        << "the outline starts at the last bar's bin";
}

TEST(Analyzer, SilentBinsStayOnTheBottomEdge)
{
    const auto snapshot = snapshot_of(1025, 0.0f);
    const Rect bounds{0, 0, 600, 400};
    const auto shapes = analyzer_shapes(frame_of(bounds), *snapshot);
    for (const auto& bar : shapes.bars)
    {
        EXPECT_EQ(bar.y, bounds.bottom()) << "a bar of zero height";
    }
    for (const auto& point : shapes.outline)
    {
        EXPECT_EQ(point.y, bounds.bottom());
    }
}

TEST(Analyzer, GainBarsReachFromTheMiddleAndStopAtTheEdges)
{
    struct Case
    {
        float gain_db;
        bool drawn;
        float top_fraction;
    };
    const Case cases[] = {
        {0.1f, false, 0.0f}, {-0.1f, false, 0.0f},   {0.2f, true, 0.4975f}, {40.0f, true, 0.0f},
        {55.0f, true, 0.0f}, {-10.0f, true, 0.625f}, {-40.0f, true, 1.0f},  {-90.0f, true, 1.0f},
    };
    const Rect bounds{0, 0, 600, 400};
    for (const Case& c : cases)
    {
        auto snapshot = snapshot_of(1025);
        snapshot->gain_difference_db[300] = c.gain_db;
        const auto shapes = analyzer_shapes(frame_of(bounds), *snapshot);
        ASSERT_EQ(shapes.gain_bars.size(), c.drawn ? 1u : 0u) << c.gain_db;
        if (c.drawn)
        {
            const auto& bar = shapes.gain_bars.front();
            EXPECT_EQ(bar.middle, 200.0f);
            EXPECT_NEAR(bar.top, c.top_fraction * bounds.height, position_tolerance) << c.gain_db;
            // The bar spans half a bin on each side of bin 300.
            EXPECT_NEAR(bar.left, frequency_position(299.5f / 1025.0f * 24000.0f) * 600.0f,
                        position_tolerance);
            EXPECT_NEAR(bar.right, frequency_position(300.5f / 1025.0f * 24000.0f) * 600.0f,
                        position_tolerance);
        }
    }
}

// The bins lie at 0, 4800, ... 19200 Hz. The first bar's left edge is expected to be clipped to
// bounds.x (5) and the last bar's right edge to bounds.x + width (605).
TEST(Analyzer, TheFirstAndLastGainBarsRunToTheViewsEdges)
{
    // Five bins, so that the first bin's right half lies above 30 Hz and the last bin's left
    // half below 22 kHz.
    auto snapshot = snapshot_of(5);
    snapshot->gain_difference_db[0] = 12.0f;
    snapshot->gain_difference_db[4] = -12.0f;
    const Rect bounds{5, 0, 600, 400};
    const auto shapes = analyzer_shapes(frame_of(bounds), *snapshot);
    ASSERT_EQ(shapes.gain_bars.size(), 2u);
    EXPECT_EQ(shapes.gain_bars[0].left, 5.0f);
    EXPECT_EQ(shapes.gain_bars[1].right, 605.0f);
}

// At 1 Hz, bin frequencies are i / 1025 * 0.5 Hz, so none reaches the first bar's range. With zero
// bins there is nothing to draw either.
TEST(Analyzer, NothingButTheBorderBeforeConfigureOrWithoutBins)
{
    // Before the first configure the rate is 1 Hz: every bin lies below 30 Hz.
    for (const auto& [bins, rate] : {std::pair<std::size_t, float>{1025, 1.0f}, {0, 48000.0f}})
    {
        auto snapshot = snapshot_of(bins);
        if (bins > 0)
        {
            snapshot->gain_difference_db[100] = 20.0f;
        }
        const auto shapes = analyzer_shapes(frame_of({0, 0, 600, 400}, rate), *snapshot);
        EXPECT_TRUE(shapes.bars.empty());
        EXPECT_EQ(shapes.outline.size(), 2u) << "only the outline's two ends on the bottom edge";
        // Gain bars must be absent when there are no bins. The 1 Hz case, which has a 20 dB gain
        // at bin 100, is not checked here.
        EXPECT_TRUE(shapes.gain_bars.empty() || rate == 1.0f);
    }
}

// With zero width or zero height there are no bars and no outline. draw_analyzer must still run
// with such bounds on a small image.
TEST(Analyzer, AZeroSizedViewHasNoShapes)
{
    const auto snapshot = snapshot_of(1025);
    for (const Rect bounds : {Rect{0, 0, 0, 400}, Rect{0, 0, 600, 0}})
    {
        const auto shapes = analyzer_shapes(frame_of(bounds), *snapshot);
        EXPECT_TRUE(shapes.bars.empty());
        EXPECT_TRUE(shapes.outline.empty());
        vorn::ui::render::Image image(10, 10);
        vorn::ui::render::Canvas canvas(image);
        quorvantilla::BinAxis axis;
        quorvantilla::draw_analyzer(canvas, frame_of(bounds), *snapshot, axis);
    }
}

TEST(Analyzer, ThresholdCurvesUseAPointPerPixelUpToAHundred)
{
    const auto snapshot = snapshot_of(1025);
    struct Case
    {
        float width;
        std::size_t points;
    };
    // Fractional widths are not truncated: 49.5 still gives 50 points. A width of zero or below
    // gives none, and any width over 100 gives 100.
    for (const Case c :
         {Case{50.0f, 50}, Case{49.5f, 50}, Case{1000.0f, 100}, Case{0.0f, 0}, Case{-5.0f, 0}})
    {
        EXPECT_EQ(threshold_curve_points(frame_of({0, 0, c.width, 400}), *snapshot, 0.0f).size(),
                  c.points)
            << c.width;
    }
}

// u runs from 0 to 1 over the 100 points. d is the natural-log distance from the 420 Hz center.
// The dB value is curve * d² + slope * d + threshold + offset. y maps -80 dB to the bottom and +20
// dB to the top: db = -80 gives (1 - 0) * 500 = 500.
TEST(Analyzer, ThresholdCurvesFollowTheBanksFormula)
{
    auto snapshot = snapshot_of(1025);
    snapshot->curve_slope = -3.0f;
    snapshot->curve_curve = 0.5f;
    const Rect bounds{0, 0, 1000, 500};
    const auto points = threshold_curve_points(frame_of(bounds), *snapshot, 6.0f);
    ASSERT_EQ(points.size(), 100u);
    // These are the first, an inner and the last point. With u = p / 99, point 0 lies at x 0 and
    // point 99 at x 1000.
    for (const std::size_t p : {0u, 37u, 99u})
    {
        const double u = static_cast<double>(p) / 99.0;
        const double d = u * 6.5976 + 3.4011974 - std::log(420.0);
        const double db = 0.5 * d * d - 3.0 * d - 12.0 + 6.0;
        EXPECT_NEAR(points[p].x, u * 1000.0, position_tolerance);
        EXPECT_NEAR(points[p].y, (1.0 - (db + 80.0) / 100.0) * 500.0, 1e-2) << p;
    }
}

// A spectrum falling like pink noise with some ripple, gain changes of both signs.
std::unique_ptr<SpectrumSnapshot> fixed_snapshot()
{
    // The envelope falls as 1 / sqrt(i + 1) with a ±50 % ripple. The gain swings ±30 dB around -4
    // dB, so both signs and the clamped range appear.
    auto snapshot = snapshot_of(1025);
    snapshot->curve_slope = -3.0f;
    snapshot->curve_curve = 0.4f;
    snapshot->upwards_offset_db = -10.0f;
    snapshot->downwards_offset_db = 6.0f;
    for (std::size_t i = 0; i < 1025; ++i)
    {
        const auto f = static_cast<float>(i);
        snapshot->envelope[i] = 0.3f / std::sqrt(f + 1.0f) * (1.0f + 0.5f * std::sin(f * 0.37f));
        snapshot->gain_difference_db[i] = 30.0f * std::sin(f / 40.0f) - 4.0f;
    }
    return snapshot;
}

TEST(AnalyzerPicture, AFixedSnapshot)
{
    vorn::ui::render::Image image(680, 530);
    vorn::ui::render::Canvas canvas(image);
    canvas.clear(Color::rgba8(0xfa, 0xfa, 0xfa));
    quorvantilla::BinAxis axis;
    // Bounds offset inside a larger image, so the drawing must respect bounds.x and bounds.y. The
    // pixels are compared with the stored "analyzer_fixed_snapshot" picture.
    quorvantilla::draw_analyzer(canvas, frame_of({2, 12, 666, 506}), *fixed_snapshot(), axis);
    EXPECT_TRUE(vorn::ui::test::matches_golden(image, "analyzer_fixed_snapshot"));
}

} // namespace

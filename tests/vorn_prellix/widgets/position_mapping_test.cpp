/*
 * Checks the two mappings between a slider's x coordinate and a normalized 0..1 value, both
 * measured inside the view's border. With bounds 0..180 and a 1 px border, x = 1 maps to 0 and x =
 * 179 maps to 1, and x is taken relative to the bounds' left edge rather than the window's. Each
 * case builds a fresh MappedView, so style and layout never carry over between cases.
 */
#include "vorn_prellix/widgets/position_mapping.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using vorn_prellix::widgets::normalized_to_x;
using vorn_prellix::widgets::x_to_normalized;

// Quiet NaN shared by the pass-through test for both directions.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A view with the given bounds and a border of `border_px` logical pixels.
class MappedView
{
public:
    MappedView(vorn::ui::Rect bounds, float border_px) : view("param-slider")
    {
        vorn::ui::ComputedStyle style;
        style.border_width_px = border_px;
        view.set_computed(style);
        view.set_layout(bounds, bounds);
    }

    vorn::ui::View view;
};

TEST(PositionMapping, XToNormalized)
{
    struct Case
    {
        const char* name;
        vorn::ui::Rect bounds;
        float border_px;
        float scale;
        float x;
        float expected;
    };
    // Worked example for x = 89: the inner span is 180 - 2 * 1 = 178 px starting at x = 1, so (89
    // - 1) / 178 = 88/178, and any x outside 1..179 clamps to 0 or 1. At scale 2 the border grows
    // to 2 px, while at scale 1.4 it rounds back to 1 px, so x = 1 still gives 0.
    const Case cases[] = {
        {"the left border's inner edge", {0, 0, 180, 30}, 1.0f, 1.0f, 1.0f, 0.0f},
        {"the middle", {0, 0, 180, 30}, 1.0f, 1.0f, 90.0f, 0.5f},
        {"the right border's inner edge", {0, 0, 180, 30}, 1.0f, 1.0f, 179.0f, 1.0f},
        {"beyond the right", {0, 0, 180, 30}, 1.0f, 1.0f, 250.0f, 1.0f},
        {"on the left border", {0, 0, 180, 30}, 1.0f, 1.0f, 0.0f, 0.0f},
        {"x = 89", {0, 0, 180, 30}, 1.0f, 1.0f, 89.0f, 88.0f / 178.0f},
        {"away from the window's corner", {100, 50, 180, 30}, 1.0f, 1.0f, 190.0f, 0.5f},
        {"the border scales with the window", {0, 0, 360, 60}, 1.0f, 2.0f, 2.0f, 0.0f},
        {"a border rounded to whole pixels", {0, 0, 180, 30}, 1.0f, 1.4f, 1.0f, 0.0f},
        {"without a border", {0, 0, 200, 30}, 0.0f, 1.0f, 50.0f, 0.25f},
    };
    for (const Case& c : cases)
    {
        const MappedView mapped(c.bounds, c.border_px);
        EXPECT_FLOAT_EQ(x_to_normalized(mapped.view, c.scale, c.x), c.expected) << c.name;
    }
}

TEST(PositionMapping, NormalizedToX)
{
    struct Case
    {
        float normalized;
        float expected;
    };
    // The inverse clamps its input: 0.5 gives 1 + 0.5 * 178 = 90, while 1.5 and -1 land on the
    // inner edges 179 and 1.
    const Case cases[] = {
        {0.0f, 1.0f}, {0.5f, 90.0f}, {1.0f, 179.0f}, {1.5f, 179.0f}, {-1.0f, 1.0f}};
    const MappedView mapped({0, 0, 180, 30}, 1.0f);
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(normalized_to_x(mapped.view, 1.0f, c.normalized), c.expected)
            << c.normalized;
    }
}

// NaN is neither clamped nor moved to a border edge; both directions return it as NaN.
TEST(PositionMapping, NotANumberPassesThroughBoth)
{
    const MappedView mapped({0, 0, 180, 30}, 1.0f);
    EXPECT_TRUE(std::isnan(x_to_normalized(mapped.view, 1.0f, nan)));
    EXPECT_TRUE(std::isnan(normalized_to_x(mapped.view, 1.0f, nan)));
}

} // namespace

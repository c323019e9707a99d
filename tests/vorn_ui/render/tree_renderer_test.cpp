/*
 * Renders small view trees into images with draw_tree and checks chosen pixels against exact
 * colours and stored golden images. The fixture loads Noto Sans and lays the root over the whole
 * image. Boxes and labels get their computed style and layout set by hand before drawing.
 * draw_tree takes a canvas over the image, the root, a damage rectangle, the fonts and a scale,
 * and returns the rectangle it drew. Tests cover borders and corners at two scales, text weight
 * and wrapping, translucency, opacity, z-index, partial redraws, clipping to the image, and custom
 * views that set canvas state.
 */
#include "vorn_ui/render/tree_renderer.hpp"

#include "tests/vorn_ui/support/golden_image.hpp"
#include "tests/vorn_ui/support/test_fonts.hpp"
#include "vorn_ui/tree/draw_context.hpp"
#include "vorn_ui/tree/measure_context.hpp"
#include "vorn_ui/tree/tree.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::ui::Color;
using vorn::ui::ComputedStyle;
using vorn::ui::DrawContext;
using vorn::ui::Label;
using vorn::ui::MeasureContext;
using vorn::ui::Rect;
using vorn::ui::Tree;
using vorn::ui::View;
using vorn::ui::render::BlendMode;
using vorn::ui::render::Canvas;
using vorn::ui::render::draw_tree;
using vorn::ui::render::Image;
using vorn::ui::test::add_noto_sans;
using vorn::ui::test::matches_golden;
using vorn::ui::text::FontDatabase;

// Pixels read back as 0xRRGGBB, so page appears as 0xfafafa and ink as 0x0a0a0a in the checks
// below.
const Color page = Color::rgba8(0xfa, 0xfa, 0xfa);
const Color ink = Color::rgba8(0x0a, 0x0a, 0x0a);

ComputedStyle filled(Color background)
{
    ComputedStyle style;
    style.background_color = background;
    return style;
}

ComputedStyle bordered(Color background, float border_width_px, Color border)
{
    ComputedStyle style = filled(background);
    style.border_width_px = border_width_px;
    style.border_color = border;
    return style;
}

// The same rectangle is given as both layout arguments.
View& add_box(View& parent, Rect bounds, const ComputedStyle& style)
{
    View& view = parent.add_child(std::make_unique<View>("box"));
    view.set_computed(style);
    view.set_layout(bounds, bounds);
    return view;
}

// Row by row, so pixel (x, y) sits at index y × width + x, which is how the partial-redraw test
// reads it.
std::vector<std::uint32_t> pixels(const Image& image)
{
    std::vector<std::uint32_t> all;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            all.push_back(image.pixel(x, y));
        }
    }
    return all;
}

Rect scaled(Rect r, float scale)
{
    return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

class TreeRendererTest : public ::testing::Test
{
protected:
    TreeRendererTest() { add_noto_sans(fonts_); }

    // Lays the root over the whole image with the page colour.
    void set_root(Tree& tree, const Image& image, Color background = page)
    {
        tree.root().set_computed(filled(background));
        const Rect all{0.0f, 0.0f, static_cast<float>(image.width()),
                       static_cast<float>(image.height())};
        tree.root().set_layout(all, all);
    }

    // The damage rectangle is the whole image.
    Rect draw_all(Tree& tree, Image& image, float scale = 1.0f)
    {
        Canvas canvas(image);
        return draw_tree(
            canvas, tree.root(),
            {0.0f, 0.0f, static_cast<float>(image.width()), static_cast<float>(image.height())},
            fonts_, scale);
    }

    // A label with its computed font, placed at `top_left` with its measured size.
    Label& add_label(View& parent, std::string text, vorn::ui::Point top_left, int weight,
                     float size, float scale = 1.0f)
    {
        auto& label =
            static_cast<Label&>(parent.add_child(std::make_unique<Label>(std::move(text))));
        ComputedStyle style;
        style.color = ink;
        style.font_family = {"Noto Sans"};
        style.font_weight = weight;
        style.font_size = size;
        label.set_computed(style);
        // With no width given, the label measures to its natural size, and that size becomes its
        // bounds.
        const auto measured = label.measure_content(MeasureContext{fonts_, scale}, std::nullopt);
        const Rect bounds{top_left.x, top_left.y, measured->width, measured->height};
        label.set_layout(bounds, bounds);
        return label;
    }

    FontDatabase fonts_;
};

TEST_F(TreeRendererTest, BorderedAndRoundedBoxes)
{
    // Box coordinates are multiplied by the scale; s is the same scale as an integer pixel step.
    for (const float scale : {1.0f, 2.0f})
    {
        Tree tree;
        Image image(static_cast<int>(80 * scale), static_cast<int>(40 * scale));
        set_root(tree, image);
        add_box(tree.root(), scaled({6.0f, 6.0f, 30.0f, 24.0f}, scale),
                bordered(Color::rgba8(0xd0, 0xd0, 0xd0), 1.0f, ink));
        ComputedStyle rounded = bordered(Color::rgba8(0x5d, 0x5d, 0x5d), 0.0f, ink);
        rounded.border_radius_px = 6.0f;
        add_box(tree.root(), scaled({44.0f, 6.0f, 30.0f, 24.0f}, scale), rounded);
        draw_all(tree, image, scale);

        const int s = static_cast<int>(scale);
        // The border lies inside the bounds, b = round(1 × scale) pixels wide.
        EXPECT_EQ(image.pixel(6 * s, 6 * s), 0x0a0a0aU);
        // At scale 2 the border covers x = 12 and 13, so 13 is ink, 14 is the fill and 11 is the
        // page. At scale 1 the same checks fall on x = 7, 8 and 5.
        EXPECT_EQ(image.pixel(6 * s + s - 1, 20 * s), 0x0a0a0aU);
        EXPECT_EQ(image.pixel(6 * s + s, 20 * s), 0xd0d0d0U);
        EXPECT_EQ(image.pixel(6 * s - 1, 20 * s), 0xfafafaU);
        EXPECT_EQ(image.pixel(36 * s - 1, 20 * s), 0x0a0a0aU);
        EXPECT_EQ(image.pixel(36 * s, 20 * s), 0xfafafaU);
        // Rounded corners leave the corner pixel to the page.
        EXPECT_EQ(image.pixel(44 * s, 6 * s), 0xfafafaU);
        // (58, 18) lies well inside the rounded box, which spans 44 to 74 by 6 to 30; with border
        // width 0 only the fill shows.
        EXPECT_EQ(image.pixel(58 * s, 18 * s), 0x5d5d5dU);
        EXPECT_TRUE(matches_golden(image, "boxes_scale_" + std::to_string(s)));
    }
}

TEST_F(TreeRendererTest, LabelsInLightAndThin)
{
    // The same text at weights 300 and 100, each compared with its own golden image.
    for (const auto& [weight, name] : {std::pair{300, "label_light"}, std::pair{100, "label_thin"}})
    {
        Tree tree;
        Image image(190, 50);
        set_root(tree, image);
        add_label(tree.root(), "Quorvantilla", {6.0f, 4.0f}, weight, 30.0f);
        draw_all(tree, image);
        EXPECT_TRUE(matches_golden(image, name));
    }
}

TEST_F(TreeRendererTest, WrappedLabelAtScaleTwo)
{
    constexpr float scale = 2.0f;
    Tree tree;
    Image image(300, 120);
    set_root(tree, image);
    auto& label = static_cast<Label&>(tree.root().add_child(std::make_unique<Label>(
        "Parameter ranges and overal gain staging are still subject to change.")));
    label.set_wrap(true);
    ComputedStyle style;
    style.color = ink;
    style.font_family = {"Noto Sans"};
    style.font_weight = 300;
    style.font_size = 11.0f;
    label.set_computed(style);
    // 280 is the width available for wrapping, measured at the drawing scale.
    const auto measured = label.measure_content(MeasureContext{fonts_, scale}, 280.0f);
    ASSERT_TRUE(measured.has_value());
    EXPECT_LE(measured->width, 280.0f);
    // The bounds take the full 280 width and the wrapped height from the measurement.
    const Rect bounds{10.0f, 10.0f, 280.0f, measured->height};
    label.set_layout(bounds, bounds);
    draw_all(tree, image, scale);
    EXPECT_TRUE(matches_golden(image, "label_wrapped_scale_2"));
}

TEST_F(TreeRendererTest, TranslucentBackgroundOverAFill)
{
    // A slider hovered: its fill, a translucent hover layer over it, its value and its border.
    Tree tree;
    Image image(200, 50);
    set_root(tree, image);
    // The slider itself has a transparent background and a 1 px ink border. Its children are drawn
    // in order: a fill over the left half inside the border, a translucent layer over the whole
    // inside, then the label.
    View& slider = add_box(tree.root(), {10.0f, 10.0f, 180.0f, 30.0f},
                           bordered(Color::transparent(), 1.0f, ink));
    add_box(slider, {11.0f, 11.0f, 89.0f, 28.0f}, filled(Color::rgba8(0xc4, 0xc4, 0xc4)));
    add_box(slider, {11.0f, 11.0f, 178.0f, 28.0f}, filled(Color::rgba8(0x80, 0x80, 0x80, 0x1a)));
    add_label(slider, "0.50 dB", {76.0f, 13.0f}, 300, 15.0f);
    draw_all(tree, image);

    // 0x1a/255 of #808080 over #c4c4c4 and over #fafafa.
    const auto over = [](float below)
    {
        const float alpha = 0x1a / 255.0f;
        // alpha = 26/255 ≈ 0.102. Over the fill: 196 − 68 × 0.102 ≈ 189.1. Over the page: 250 −
        // 122 × 0.102 ≈ 237.6. Pixel (20, 30) is in the fill and (150, 30) is past it.
        return below + (128.0f - below) * alpha;
    };
    EXPECT_NEAR(static_cast<float>(image.pixel(20, 30) & 0xFF), over(196.0f), 1.0f);
    EXPECT_NEAR(static_cast<float>(image.pixel(150, 30) & 0xFF), over(250.0f), 1.0f);
    EXPECT_TRUE(matches_golden(image, "translucent_over_fill"));
}

TEST_F(TreeRendererTest, ZIndexOrdersSiblings)
{
    Tree tree;
    Image image(60, 40);
    set_root(tree, image);
    const std::vector<std::pair<int, Color>> boxes = {
        {2, Color::rgba8(0xe0, 0x40, 0x40)}, // added first, drawn last
        {0, Color::rgba8(0x40, 0xa0, 0x40)},
        {1, Color::rgba8(0x40, 0x60, 0xe0)},
    };
    // The boxes land at (6, 3), (16, 8) and (26, 13), each 24 square, so all three overlap around
    // (28, 20).
    float x = 6.0f;
    for (const auto& [z_index, color] : boxes)
    {
        ComputedStyle style = filled(color);
        style.z_index = z_index;
        add_box(tree.root(), {x, x / 2.0f, 24.0f, 24.0f}, style);
        x += 10.0f;
    }
    draw_all(tree, image);
    EXPECT_EQ(image.pixel(20, 10), 0xe04040U); // red over green
    EXPECT_EQ(image.pixel(28, 20), 0xe04040U); // red over blue and green
    EXPECT_EQ(image.pixel(35, 25), 0x4060e0U); // blue over green
    EXPECT_TRUE(matches_golden(image, "z_index_order"));
}

TEST_F(TreeRendererTest, APartialRedrawLeavesTheRestUntouched)
{
    Tree tree;
    Image image(80, 40);
    set_root(tree, image);
    View& left =
        add_box(tree.root(), {6.0f, 6.0f, 30.0f, 28.0f}, filled(Color::rgba8(0xc4, 0xc4, 0xc4)));
    View& right = add_box(tree.root(), {44.0f, 6.0f, 30.0f, 28.0f},
                          bordered(Color::rgba8(0xc4, 0xc4, 0xc4), 1.0f, ink));
    draw_all(tree, image);
    const std::vector<std::uint32_t> before = pixels(image);

    // Both change, but only an area across the left box's right part is drawn again; its edges
    // fall between pixels and are widened to whole ones.
    left.set_computed(filled(Color::rgba8(0x80, 0x20, 0x20)));
    right.set_computed(filled(Color::rgba8(0x20, 0x20, 0x80)));
    Canvas canvas(image);
    // The damage spans x 20.5 to 50.5 and y 2.2 to 22.8. Widened to whole pixels it becomes x 20
    // to 51 and y 2 to 23, which is {20, 2, 31, 21}.
    const Rect drawn = draw_tree(canvas, tree.root(), {20.5f, 2.2f, 30.0f, 20.6f}, fonts_, 1.0f);
    EXPECT_EQ(drawn, (Rect{20.0f, 2.0f, 31.0f, 21.0f}));
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            // A pixel counts as drawn when its centre falls inside the returned rectangle.
            if (!drawn.contains({x + 0.5f, y + 0.5f}))
            {
                ASSERT_EQ(image.pixel(x, y),
                          before[static_cast<std::size_t>(y * image.width() + x)])
                    << x << ", " << y;
            }
        }
    }
    // (25, 10) is inside both the left box and the damage, so it has the new colour; (10, 10) is
    // outside the damage and keeps the old grey.
    EXPECT_EQ(image.pixel(25, 10), 0x802020U);
    EXPECT_EQ(image.pixel(10, 10), 0xc4c4c4U);
    EXPECT_TRUE(matches_golden(image, "partial_redraw"));
}

TEST_F(TreeRendererTest, NothingIsDrawnOutsideTheImage)
{
    Tree tree;
    Image image(10, 10);
    set_root(tree, image, Color{1.0f, 1.0f, 1.0f, 1.0f});
    Canvas canvas(image);
    // A damage rectangle wholly outside the 10×10 image, and an empty one, both draw nothing and
    // return an empty rectangle.
    EXPECT_TRUE(draw_tree(canvas, tree.root(), {20.0f, 20.0f, 5.0f, 5.0f}, fonts_, 1.0f).empty());
    EXPECT_TRUE(draw_tree(canvas, tree.root(), {}, fonts_, 1.0f).empty());
    // The white root was never painted, so the pixel still reads 0.
    EXPECT_EQ(image.pixel(5, 5), 0U);
    // The damage is cut to the image: x −5 to 5 becomes 0 to 5, and y 8 to 18 becomes 8 to 10.
    EXPECT_EQ(draw_tree(canvas, tree.root(), {-5.0f, 8.0f, 10.0f, 10.0f}, fonts_, 1.0f),
              (Rect{0.0f, 8.0f, 5.0f, 2.0f}));
}

TEST_F(TreeRendererTest, OpacityMultipliesDownTheTree)
{
    // Over the black root: white at 0.5 gives 0.5; a child at 0.5 under it draws white at 0.25:
    // 0.5 + 0.25 × (1 − 0.5) = 0.625. cairo's 16-bit colours: one step either way.
    Tree tree;
    Image image(10, 10);
    set_root(tree, image, Color{0.0f, 0.0f, 0.0f, 1.0f});
    ComputedStyle half = filled(Color{1.0f, 1.0f, 1.0f, 1.0f});
    half.opacity = 0.5f;
    View& parent = add_box(tree.root(), {0.0f, 0.0f, 10.0f, 10.0f}, half);
    add_box(parent, {5.0f, 0.0f, 5.0f, 10.0f}, half);
    draw_all(tree, image);
    EXPECT_NEAR(static_cast<int>(image.pixel(2, 2) & 0xFF), 128, 1);
    // 0.625 × 255 = 159.4.
    EXPECT_NEAR(static_cast<int>(image.pixel(7, 2) & 0xFF), 159, 1);

    ComputedStyle faded_root = filled(Color{1.0f, 1.0f, 1.0f, 1.0f});
    faded_root.opacity = 0.5f;
    tree.root().set_computed(faded_root);
    // With the children gone, the root's own opacity still applies: white at 0.5 reads 128 at (2,
    // 2).
    tree.root().remove_children();
    draw_all(tree, image);
    EXPECT_NEAR(static_cast<int>(image.pixel(2, 2) & 0xFF), 128, 1);
}

// Draws a white square over its bounds and leaves a scissor set behind.
class CustomView : public View
{
public:
    CustomView() : View("custom") {}

    void draw(DrawContext& context) const override
    {
        // These counters are mutable because draw is const; the test reads them after drawing.
        ++draws;
        scale_seen = context.scale_factor;
        alpha_seen = context.canvas.global_alpha();
        const Rect b = bounds();
        // The scissor covers only the left half of the view, so x from 5 on is never filled.
        context.canvas.set_scissor({b.x, b.y, b.width / 2.0f, b.height});
        context.canvas.rect(b);
        context.canvas.fill(Color{1.0f, 1.0f, 1.0f, 1.0f});
    }

    mutable int draws = 0;
    mutable float scale_seen = 0.0f;
    mutable float alpha_seen = 0.0f;
};

TEST_F(TreeRendererTest, CustomDrawingGetsTheContextAndOnlyWhenDamaged)
{
    Tree tree;
    Image image(20, 10);
    set_root(tree, image, Color{0.0f, 0.0f, 0.0f, 1.0f});
    ComputedStyle faded;
    faded.opacity = 0.5f;
    auto& custom = static_cast<CustomView&>(tree.root().add_child(std::make_unique<CustomView>()));
    custom.set_computed(faded);
    custom.set_layout({0.0f, 0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 10.0f, 10.0f});
    add_box(tree.root(), {10.0f, 0.0f, 10.0f, 10.0f}, filled(Color{1.0f, 0.0f, 0.0f, 1.0f}));

    // The custom view is half transparent over the black root, and the red box to its right is
    // opaque.
    draw_all(tree, image, 2.0f);
    EXPECT_EQ(custom.draws, 1);
    EXPECT_FLOAT_EQ(custom.scale_seen, 2.0f);
    // The canvas global alpha carries the view's 0.5 opacity.
    EXPECT_FLOAT_EQ(custom.alpha_seen, 0.5f);
    // White at 0.5 over black gives 128, within one step.
    EXPECT_NEAR(static_cast<int>(image.pixel(2, 2) & 0xFF), 128, 1);
    EXPECT_EQ(image.pixel(7, 2), 0U);         // outside its own scissor
    EXPECT_EQ(image.pixel(15, 2), 0xFF0000U); // the next view is not held by that scissor

    Canvas canvas(image);
    // This damage lies only over the red box, so the custom view is not drawn again and its count
    // stays 1.
    static_cast<void>(draw_tree(canvas, tree.root(), {12.0f, 0.0f, 4.0f, 4.0f}, fonts_, 1.0f));
    EXPECT_EQ(custom.draws, 1);
}

// Fills its bounds with the destination-alpha blend and leaves that blend mode set behind.
class BlendingView : public View
{
public:
    BlendingView() : View("blending") {}

    void draw(DrawContext& context) const override
    {
        context.canvas.set_blend_mode(BlendMode::DestinationAlpha);
        context.canvas.rect(bounds());
        context.canvas.fill(Color{1.0f, 1.0f, 1.0f, 1.0f});
    }
};

TEST_F(TreeRendererTest, EveryViewStartsInTheSourceOverBlend)
{
    // Half-transparent black over white is mid grey laid over, but black blended (s = 0 and
    // d·(1 − d) = 0).
    Tree tree;
    Image image(20, 10);
    set_root(tree, image, Color{1.0f, 1.0f, 1.0f, 1.0f});
    // The blending view gets only a layout; the half-transparent black box beside it uses the
    // default blend.
    View& blending = tree.root().add_child(std::make_unique<BlendingView>());
    blending.set_layout({0.0f, 0.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 10.0f, 10.0f});
    add_box(tree.root(), {10.0f, 0.0f, 10.0f, 10.0f}, filled(Color{0.0f, 0.0f, 0.0f, 0.5f}));

    Canvas canvas(image);
    static_cast<void>(draw_tree(canvas, tree.root(), {0.0f, 0.0f, 20.0f, 10.0f}, fonts_, 1.0f));
    // The blend mode the view left set is not in effect after draw_tree.
    EXPECT_EQ(canvas.blend_mode(), BlendMode::SourceOver);
    // Filling white over the white root with the destination-alpha blend leaves it white.
    EXPECT_EQ(image.pixel(2, 2), 0xFFFFFFU);
    // cairo keeps colours in 16 bits and rounds on the way to 8: one step either way.
    EXPECT_NEAR(static_cast<int>(image.pixel(15, 2) & 0xFF), 128, 1);
}

} // namespace

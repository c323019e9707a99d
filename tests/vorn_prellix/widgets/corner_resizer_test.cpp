/*
 * Checks the corner resize handle inside a headless editor: where it sits, which points hit it,
 * how a drag turns cursor positions into a user scale, and how it draws. Each test builds a fresh
 * Handle, so the editor, the handle pointer and the root's record are never shared between cases.
 * A MouseAtRoot model on the root records the presses and releases that no view consumed, which is
 * how a test tells a consumed press from an ignored one. The editor's recording context lists each
 * resize request the handle sends the host.
 */
#include "vorn_prellix/widgets/corner_resizer.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{

using prellix_test::HeadlessEditor;
using vorn::ui::MouseButton;
using vorn_prellix::widgets::CornerResizer;

// Records the presses and releases that reach the root, that is that nobody consumed.
class MouseAtRoot final : public vorn::ui::Model
{
public:
    // Holds a reference to the caller's vector rather than a copy, so the test reads what the
    // model appended.
    explicit MouseAtRoot(std::vector<std::string>& seen) : seen_(seen) {}
    // Only presses and releases are recorded; every other kind of event is left alone.
    void event(vorn::ui::Context&, vorn::ui::Event& event) override
    {
        if (vorn::ui::window_event_as<vorn::ui::MousePress>(event) != nullptr)
        {
            seen_.push_back("press");
        }
        if (vorn::ui::window_event_as<vorn::ui::MouseRelease>(event) != nullptr)
        {
            seen_.push_back("release");
        }
    }

private:
    std::vector<std::string>& seen_;
};

// A 601 x 401 editor at scale 1 whose handle, 20 px square in the lower-right corner, spans
// x = 581..601 and y = 381..401: (600, 400) lies on its triangle.
class Handle
{
public:
    Handle() : editor({601, 401})
    {
        editor.open([&](vorn::ui::Context& context) { handle = &CornerResizer::create(context); });
        // Added after open and on the root, so it sees only the events the views under it let
        // through.
        editor.context->add_model(editor.context->root(), std::make_unique<MouseAtRoot>(at_root));
    }

    HeadlessEditor editor;
    CornerResizer* handle = nullptr;
    std::vector<std::string> at_root;
};

TEST(CornerResizer, SitsInTheLowerRightCornerAboveEverything)
{
    const Handle h;
    // A 20 px square flush with the 601 x 401 window's lower-right corner: 601 - 20 = 581 and 401
    // - 20 = 381.
    EXPECT_EQ(h.handle->bounds(), (vorn::ui::Rect{581, 381, 20, 20}));
    EXPECT_EQ(h.handle->computed().z_index, 1337);
}

// The cases fit the rule x + y >= 20 in the handle's own coordinates: (5, 16) sums to 21 and hits,
// (5, 14) sums to 19 and misses, and (10, 9.9) misses by a tenth.
TEST(CornerResizer, HitsOnAndBelowTheDiagonal)
{
    struct Case
    {
        float x;
        float y;
        bool hit;
    };
    const Case cases[] = {
        {0, 20, true},  {20, 0, true},  {10, 10, true}, {19, 19, true}, {5, 16, true},
        {20, 20, true}, {9, 10, false}, {0, 0, false},  {5, 14, false}, {10, 9.9f, false},
    };
    // The same offsets at the origin and in the window's corner show the hit test works from the
    // handle's own bounds, not from window coordinates.
    for (const vorn::ui::Rect bounds :
         {vorn::ui::Rect{0, 0, 20, 20}, vorn::ui::Rect{581, 381, 20, 20}})
    {
        CornerResizer handle;
        // Laid out by hand with no editor, so hit is tested on the bare view.
        handle.set_layout(bounds, bounds);
        for (const Case& c : cases)
        {
            EXPECT_EQ(handle.hit(bounds.x + c.x, bounds.y + c.y), c.hit) << c.x << ", " << c.y;
        }
    }
}

// The press at (600, 400) is the reference: each scale is the larger of to_x / 600 and to_y / 400,
// held within 0.5..4 by these cases, so 6000 / 600 = 10 comes out as 4 and 60 / 600 = 0.1 as 0.5.
TEST(CornerResizer, DraggingScalesByTheLargerRatioOfTheCursorPositions)
{
    struct Case
    {
        const char* name;
        float to_x;
        float to_y;
        double scale;
    };
    const Case cases[] = {
        {"1.5 and 1.125: the larger", 900.0f, 450.0f, 1.5},
        {"0.1, raised to 0.5", 60.0f, 40.0f, 0.5},
        {"upwards and rightwards", 1200.0f, 10.0f, 2.0},
        {"2.5, below the largest", 1500.0f, 400.0f, 2.5},
        {"10, lowered to 4", 6000.0f, 400.0f, 4.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Handle h;
        h.editor.press(600.0f, 400.0f);
        EXPECT_TRUE(h.handle->dragging());
        h.editor.move(c.to_x, c.to_y);
        // The context's user scale and the saved state's scale must agree after the move.
        EXPECT_DOUBLE_EQ(h.editor.context->user_scale(), c.scale);
        EXPECT_DOUBLE_EQ(h.editor.state->scale(), c.scale);
        h.editor.release(c.to_x, c.to_y);
        EXPECT_FALSE(h.handle->dragging());
        // The single move asks the host to resize once; neither the press nor the release asks
        // anything.
        EXPECT_EQ(h.editor.host->calls, std::vector<std::string>{"resize"});
        // The handle consumed the press, but its release still travels on to the root.
        EXPECT_EQ(h.at_root, std::vector<std::string>{"release"});
    }
}

TEST(CornerResizer, ADragStartsFromTheScaleAtItsPress)
{
    Handle h;
    // The state and the context are both set to 2, then events are processed and a frame laid out,
    // so the handle stands at its scaled place before the press.
    h.editor.state->set_scale(2.0);
    h.editor.context->set_user_scale(2.0);
    h.editor.context->process_events();
    h.editor.frame();
    // The handle now spans 1162..1202 x 762..802 in physical pixels.
    h.editor.press(1200.0f, 800.0f);
    // 1800 / 1200 = 1.5 relative to the press, times the starting scale of 2, gives 3.
    h.editor.move(1800.0f, 800.0f);
    EXPECT_DOUBLE_EQ(h.editor.context->user_scale(), 3.0);
}

// With resize_answer false each move is refused and the scale stays 1, and the frame after the
// release still draws 601 px wide.
TEST(CornerResizer, AHostRefusingEveryResizeSnapsBackAtEveryMove)
{
    Handle h;
    h.editor.host->resize_answer = false;
    h.editor.press(600.0f, 400.0f);
    const vorn::ui::Point moves[] = {{900.0f, 450.0f}, {750.0f, 500.0f}, {60.0f, 40.0f}};
    for (const vorn::ui::Point to : moves)
    {
        h.editor.move(to.x, to.y);
        EXPECT_EQ(h.editor.context->user_scale(), 1.0);
        EXPECT_EQ(h.editor.state->scale(), 1.0);
    }
    h.editor.release(60.0f, 40.0f);
    // One resize request per move, three in all, none for the press or the release.
    EXPECT_EQ(h.editor.host->calls.size(), 3u);
    h.editor.frame();
    EXPECT_EQ(h.editor.image.width(), 601);
}

// Each case checks the drag flag, the Active pseudo state and the pointer capture together: a
// started drag sets all three, a refused press none.
TEST(CornerResizer, OnlyAPlainLeftPressOnTheTriangleStartsADrag)
{
    struct Case
    {
        const char* name;
        std::function<void(HeadlessEditor&)> press;
        bool dragging;
        std::vector<std::string> at_root;
    };
    const Case cases[] = {
        {"a press on the triangle is consumed",
         [](HeadlessEditor& e) { e.press(598.0f, 398.0f); },
         true,
         {}},
        {"a press in the upper-left half does nothing and is not consumed",
         [](HeadlessEditor& e) { e.press(584.0f, 384.0f); },
         false,
         {"press"}},
        {"a right press",
         [](HeadlessEditor& e) { e.press(598.0f, 398.0f, MouseButton::Right); },
         false,
         {"press"}},
        {"the second press of a double click",
         [](HeadlessEditor& e)
         {
             // Two clicks 200 apart in click_at_time's time make a double click; the first drags
             // and ends as usual, the second press starts no drag yet does not reach the root
             // either, while both releases do.
             e.click_at_time(598.0f, 398.0f, 50000);
             e.click_at_time(598.0f, 398.0f, 50200);
         },
         false,
         {"release", "release"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Handle h;
        c.press(h.editor);
        EXPECT_EQ(h.handle->dragging(), c.dragging);
        EXPECT_EQ(h.handle->has_state(vorn::ui::PseudoState::Active), c.dragging);
        // The captured id is 0 when no view holds the pointer.
        EXPECT_EQ(h.editor.context->captured(), c.dragging ? h.handle->id() : 0u);
        EXPECT_EQ(h.at_root, c.at_root);
    }
}

// A move onto the triangle and a release there with no press start no drag and ask the host
// nothing, and the release reaches the root.
TEST(CornerResizer, AReleaseWithoutAPressDoesNothing)
{
    Handle h;
    h.editor.move(598.0f, 398.0f);
    h.editor.release(598.0f, 398.0f);
    EXPECT_FALSE(h.handle->dragging());
    EXPECT_TRUE(h.editor.host->calls.empty());
    EXPECT_EQ(h.editor.context->user_scale(), 1.0);
    EXPECT_EQ(h.at_root, std::vector<std::string>{"release"});
}

// The grey triangle at opacity 0.4 over the theme's #fafafa, 0.8 while hovered; the upper-left half
// shows the window's background.
TEST(CornerResizer, DrawsItsTriangleInTheTextColourAtItsOpacity)
{
    struct Case
    {
        const char* name;
        float cursor_x;
        float cursor_y;
        bool hovered;
        std::uint32_t triangle;
    };
    // 0.4 x 0x69 + 0.6 x 0xfa and 0.8 x 0x69 + 0.2 x 0xfa.
    const Case cases[] = {
        {"away", 10.0f, 10.0f, false, 0xc0c0c0},
        {"over the upper-left half", 584.0f, 384.0f, false, 0xc0c0c0},
        {"over the triangle", 598.0f, 398.0f, true, 0x868686},
    };
    // Each case gets its own editor, so the hover and the opacity transition of one case cannot
    // carry into the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Handle h;
        h.editor.move(c.cursor_x, c.cursor_y);
        // The opacity's transition starts at the first frame and has ended by the second.
        h.editor.frame();
        h.editor.frame();
        EXPECT_EQ(h.handle->has_state(vorn::ui::PseudoState::Hover), c.hovered);
        // (598, 398) is (17, 17) inside the handle, on the triangle; (584, 384) is (3, 3), in the
        // upper-left half.
        EXPECT_EQ(h.editor.image.pixel(598, 398), c.triangle);
        EXPECT_EQ(h.editor.image.pixel(584, 384), 0xfafafau);
    }
}

} // namespace

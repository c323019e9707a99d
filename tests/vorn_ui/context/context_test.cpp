/*
 * Tests how Context routes events, tracks pointer and keyboard state, rebuilds bindings, resizes
 * the window and paints frames. The fixture gives the root a 200x100 box, and its helpers add
 * Recorder views under any parent and feed raw pointer input. Recorder views and RecordingModel
 * models append "name:label" entries to one shared Log, using the labels that describe produces.
 * Each test compares that log, or the view states, against what one sequence of calls should
 * produce. Events that are emitted wait in a queue until process_events runs.
 */
#include "vorn_ui/context/context.hpp"

#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/render/image.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace vorn::ui;

// A custom event type for the tests; its value tells apart the deliveries recorded in the log.
struct Ping
{
    int value = 0;
};

using Log = std::vector<std::string>;

// Turns an event into the short label that logs and handle lists use, trying each tested kind in
// turn; scroll amounts are truncated to int, so {0.0f, -1.0f} gives "scroll0,-1", and any kind not
// listed gives "other".
std::string describe(const Event& event)
{
    if (const auto* ping = event.as<Ping>())
    {
        return "ping" + std::to_string(ping->value);
    }
    if (window_event_as<MousePress>(event) != nullptr)
    {
        return "press";
    }
    if (window_event_as<MouseDoubleClick>(event) != nullptr)
    {
        return "double";
    }
    if (window_event_as<MouseTripleClick>(event) != nullptr)
    {
        return "triple";
    }
    if (window_event_as<MouseRelease>(event) != nullptr)
    {
        return "release";
    }
    if (window_event_as<MouseMove>(event) != nullptr)
    {
        return "move";
    }
    if (const auto* scroll = window_event_as<MouseScroll>(event))
    {
        return "scroll" + std::to_string(static_cast<int>(scroll->x)) + "," +
               std::to_string(static_cast<int>(scroll->y));
    }
    if (const auto* key = window_event_as<KeyRelease>(event))
    {
        // Only a Shift release is told apart, so the synthesized Shift release in the modifier
        // test shows as "shift-up".
        return key->key == Key::Shift ? "shift-up" : "key-up";
    }
    if (window_event_as<KeyPress>(event) != nullptr)
    {
        return "key-down";
    }
    if (const auto* text = window_event_as<TextInput>(event))
    {
        return "text:" + text->text;
    }
    if (window_event_as<FocusLost>(event) != nullptr)
    {
        return "focus-lost";
    }
    if (window_event_as<GeometryChanged>(event) != nullptr)
    {
        return "geometry";
    }
    return "other";
}

// Records every event that reaches it; marks the ones named in `handles` handled.
class Recorder final : public View
{
public:
    // The View type name is always "recorder"; `name` only prefixes this recorder's log entries.
    Recorder(std::string name, Log& log, std::vector<std::string> handles = {})
        : View("recorder"), name_(std::move(name)), log_(log), handles_(std::move(handles))
    {
    }
    void event(Context&, Event& event) override
    {
        const std::string what = describe(event);
        log_.push_back(name_ + ":" + what);
        // The match is on the whole label, so "ping2" stops Ping{2} but lets Ping{1} pass.
        if (std::find(handles_.begin(), handles_.end(), what) != handles_.end())
        {
            event.set_handled();
        }
    }

private:
    std::string name_;
    // Refers to the fixture's log, which is declared before the context, so it is built first and
    // outlives the views that write to it.
    Log& log_;
    std::vector<std::string> handles_;
};

// A model attached to a view; in the bubbling test it is reached after its view and before that
// view's ancestors.
class RecordingModel final : public Model
{
public:
    RecordingModel(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void event(Context&, Event& event) override { log_.push_back(name_ + ":" + describe(event)); }

private:
    std::string name_;
    Log& log_;
};

class ContextTest : public ::testing::Test
{
protected:
    // The root gets the whole 200x100 area, so presses anywhere in the window fall inside it.
    ContextTest() : context({.logical_size = {200, 100}})
    {
        context.root().set_layout({0, 0, 200, 100}, {});
    }

    // Adds a Recorder as the last child of `parent` by running the add inside context.within. Its
    // box is set directly from `bounds`. Later siblings are drawn on top of earlier ones, which
    // the hover test relies on.
    Recorder& recorder(View& parent, std::string name, Rect bounds,
                       std::vector<std::string> handles = {})
    {
        Recorder* added = nullptr;
        context.within(
            parent,
            [&] { added = &context.add<Recorder>(std::move(name), log, std::move(handles)); });
        added->set_layout(bounds, {});
        return *added;
    }

    // The default time is 1000 ms. Tests that must not form double clicks pass times more than 500
    // ms apart, such as 5000 and 9000.
    void press(float x, float y, std::uint32_t time_ms = 1000,
               PointerButton button = MouseButton::Left, Modifiers modifiers = {})
    {
        context.handle_input(PointerButtonInput{true, button, x, y, time_ms, modifiers});
    }
    // Releases carry time 0 and no modifiers; click counting only looks at presses.
    void release(float x, float y, PointerButton button = MouseButton::Left)
    {
        context.handle_input(PointerButtonInput{false, button, x, y, 0, {}});
    }
    void move(float x, float y, Modifiers modifiers = {})
    {
        context.handle_input(PointerMotionInput{x, y, modifiers});
    }

    // Declared before context so it is built before the context and destroyed after it.
    Log log;
    Context context;
};

// Bubbling visits the target, then each ancestor view followed by the models attached to it, up to
// the root's models.
TEST_F(ContextTest, EventsBubbleFromTheTargetThroughModelsUntilHandled)
{
    Recorder& outer = recorder(context.root(), "outer", {0, 0, 100, 100});
    Recorder& inner = recorder(outer, "inner", {10, 10, 50, 50});
    context.add_model(outer, std::make_unique<RecordingModel>("outer-model", log));
    context.add_model(context.root(), std::make_unique<RecordingModel>("root-model", log));

    // emit_up only queues the event; nothing is delivered until process_events runs.
    context.emit_up(inner, Ping{1});
    context.process_events();
    EXPECT_EQ(log, (Log{"inner:ping1", "outer:ping1", "outer-model:ping1", "root-model:ping1"}));

    log.clear();
    // The stopper is a sibling of inner under outer; marking the event handled stops it before
    // outer and both models.
    Recorder& stopper = recorder(outer, "stopper", {60, 60, 10, 10}, {"ping2"});
    context.emit_up(stopper, Ping{2});
    context.process_events();
    EXPECT_EQ(log, (Log{"stopper:ping2"})) << "a handled event goes no further";

    log.clear();
    // Direct delivery reaches only the target, with no bubbling, even though outer and the models
    // are still attached.
    context.emit(Event(Ping{3}, 0, inner.id(), Propagation::Direct));
    context.process_events();
    EXPECT_EQ(log, (Log{"inner:ping3"}));
}

TEST_F(ContextTest, QueuedEventsAreDeliveredInOrderAndEventsOfGoneViewsAreDropped)
{
    Recorder& a = recorder(context.root(), "a", {0, 0, 10, 10});
    context.emit(Event(Ping{1}, 0, a.id(), Propagation::Direct));
    context.emit(Event(Ping{2}, 0, a.id(), Propagation::Direct));
    const ViewId gone = recorder(context.root(), "gone", {0, 0, 10, 10}).id();
    context.emit(Event(Ping{3}, 0, gone, Propagation::Up));
    // Both targets are destroyed before the queue is processed, so all three queued events are
    // dropped. That includes the Up event, which would otherwise have bubbled to the root.
    context.root().remove_children();
    context.process_events();
    EXPECT_TRUE(log.empty());

    Recorder& b = recorder(context.root(), "b", {0, 0, 10, 10});
    // Events queued for a live view arrive in the order they were emitted.
    context.emit(Event(Ping{1}, 0, b.id(), Propagation::Direct));
    context.emit(Event(Ping{2}, 0, b.id(), Propagation::Direct));
    context.process_events();
    EXPECT_EQ(log, (Log{"b:ping1", "b:ping2"}));
}

TEST_F(ContextTest, MouseEventsGoToTheTopmostHoverableViewUnderTheCursor)
{
    Recorder& back = recorder(context.root(), "back", {0, 0, 100, 100});
    Recorder& front = recorder(context.root(), "front", {0, 0, 50, 50});
    Recorder& glass = recorder(context.root(), "glass", {0, 0, 20, 20});
    // (10, 10) lies inside glass, front and back. Glass refuses the hover, so the press goes to
    // front, the next view down.
    glass.set_hoverable(false);

    press(10, 10);
    press(30, 30, 5000);
    // (70, 70) lies only inside back, so hover moves there. The root also holds the hover, because
    // it contains the cursor.
    press(70, 70, 9000);
    EXPECT_EQ(log, (Log{"front:press", "front:press", "back:press"}))
        << "the view that refuses the hover lets the press through to the one below";
    EXPECT_TRUE(front.has_state(PseudoState::Hover) == false);
    EXPECT_TRUE(back.has_state(PseudoState::Hover));
    EXPECT_TRUE(context.root().has_state(PseudoState::Hover)) << "containers are hovered too";
    // Marks the reference as used; the test only needs glass to exist.
    static_cast<void>(glass);
}

TEST_F(ContextTest, TheViewHoldingTheCaptureGetsThePointerEvenOutsideItself)
{
    Recorder& a = recorder(context.root(), "a", {0, 0, 50, 50});
    recorder(context.root(), "b", {100, 0, 50, 50});
    // Captured while the cursor is over neither view; the move and release at (120, 10) fall
    // inside b but still go to a.
    context.capture(a);
    move(120, 10);
    release(120, 10);
    EXPECT_EQ(log, (Log{"a:move", "a:release"}));
    EXPECT_TRUE(a.has_state(PseudoState::Hover) == false) << "the hover stays while captured";

    // Once the capture is released, the move goes to b, the view under the cursor.
    context.release_capture(a);
    log.clear();
    move(120, 10);
    EXPECT_EQ(log, (Log{"b:move"}));
}

TEST_F(ContextTest, PressesBecomeDoubleAndTripleClicksAndWheelLinesScroll)
{
    recorder(context.root(), "a", {0, 0, 50, 50});
    // A press at 100 ms, its release, then presses at 300 and 500 ms, each within 500 ms of the
    // one before. They count 1, 2, 3 and are logged as press, double and triple.
    press(10, 10, 100);
    release(10, 10);
    press(10, 10, 300);
    press(10, 10, 500);
    // A wheel step arrives as a button press whose button is a MouseScroll value, and it becomes a
    // scroll event carrying that step's x and y.
    press(10, 10, 5000, MouseScroll{0.0f, 1.0f});
    press(10, 10, 5000, MouseScroll{0.0f, -1.0f});
    press(10, 10, 5000, MouseScroll{-1.0f, 0.0f});
    press(10, 10, 5000, MouseScroll{1.0f, 0.0f});
    // The wheel's releases scroll nothing more.
    release(10, 10, MouseScroll{0.0f, 1.0f});
    EXPECT_EQ(log, (Log{"a:press", "a:release", "a:double", "a:triple", "a:scroll0,1",
                        "a:scroll0,-1", "a:scroll-1,0", "a:scroll1,0"}));
}

TEST_F(ContextTest, KeysGoToTheFocusedViewAndFocusMovesWithFocusLost)
{
    Recorder& a = recorder(context.root(), "a", {0, 0, 50, 50});
    Recorder& b = recorder(context.root(), "b", {50, 0, 50, 50});
    // Nothing is logged, because the root is not a Recorder.
    context.handle_input(KeyInput{true, Key::Other, "x", {}});
    EXPECT_EQ(log, (Log{})) << "without focus keys go to the root";

    context.focus(a);
    EXPECT_TRUE(a.has_state(PseudoState::Focus));
    // One key press with text "x" gives two events: a key-down and a text input.
    context.handle_input(KeyInput{true, Key::Other, "x", {}});
    // Moving the focus sends focus-lost to the view that had it and drops its Focus state.
    context.focus(b);
    EXPECT_FALSE(a.has_state(PseudoState::Focus));
    // The window losing focus sends focus-lost to the focused view and clears the focus, so
    // focused() returns 0.
    context.handle_input(FocusInput{false});
    EXPECT_EQ(log, (Log{"a:key-down", "a:text:x", "a:focus-lost", "b:focus-lost"}));
    EXPECT_EQ(context.focused(), 0u);
}

TEST_F(ContextTest, AShiftReleaseSeenOnlyInAPointerEventsModifiersReachesTheFocusedView)
{
    Recorder& a = recorder(context.root(), "a", {0, 0, 50, 50});
    context.focus(a);
    // No key press has reported Shift, but the context takes its modifier state from the pointer
    // event.
    move(10, 10, {.shift = true});
    EXPECT_TRUE(context.modifiers().shift);
    // Shift is missing from this move's modifiers, so the context sends a Shift release to the
    // focused view between the two moves.
    move(12, 10, {});
    EXPECT_EQ(log, (Log{"a:move", "a:shift-up", "a:move"}));
}

TEST_F(ContextTest, BindingsRebuildAfterAnEventWhenTheirValueChanged)
{
    int value = 1;
    int builds = 0;
    int applied = 0;
    // The builder runs at once with the lens value 1 and adds one child through the context it is
    // given. Those children belong to the binding.
    Binding& binding = context.binding<int>(Lens<int>{"Test:value", [&] { return value; }},
                                            [&](Context& inner, const int& v)
                                            {
                                                ++builds;
                                                for (int i = 0; i < v; ++i)
                                                {
                                                    inner.add<View>("child");
                                                }
                                            });
    // bind applies its callback to the root at once, with the lens value 10; it shares the lens
    // name with the binding above.
    context.bind<int>(context.root(), Lens<int>{"Test:value", [&] { return value * 10; }},
                      [&](View&, const int& v) { applied = v; });
    EXPECT_EQ(binding.lens_name(), "Test:value");
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(binding.children().size(), 1u);
    EXPECT_EQ(applied, 10);

    // After an event is processed, the lenses are read again; the value is still 1, so nothing is
    // rebuilt.
    context.emit(Event(Ping{}, 0, context.root().id()));
    context.process_events();
    EXPECT_EQ(builds, 1) << "an unchanged value builds nothing";

    // Changing to 3 rebuilds the binding, which now has three children, and reapplies the bind
    // with 30.
    value = 3;
    context.emit(Event(Ping{}, 0, context.root().id()));
    context.process_events();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(binding.children().size(), 3u);
    EXPECT_EQ(applied, 30);
}

TEST_F(ContextTest, NestedBindingsAreRebuiltWithTheirParent)
{
    int outer = 0;
    int inner_value = 0;
    int inner_builds = 0;
    // The outer builder creates the inner binding, and creating it runs its builder once.
    context.binding<int>(Lens<int>{"outer", [&] { return outer; }},
                         [&](Context& c, const int&)
                         {
                             c.binding<int>(Lens<int>{"inner", [&] { return inner_value; }},
                                            [&](Context&, const int&) { ++inner_builds; });
                         });
    EXPECT_EQ(inner_builds, 1);
    // Both values change. The outer rebuild replaces the inner binding with a new one that is
    // built once with value 1, so the count is 2, not 3.
    outer = 1;
    inner_value = 1;
    context.emit(Event(Ping{}, 0, context.root().id()));
    context.process_events();
    EXPECT_EQ(inner_builds, 2) << "the new inner binding is built once, with the current value";
    // Only the inner value changes, so only the inner binding rebuilds.
    inner_value = 2;
    context.emit(Event(Ping{}, 0, context.root().id()));
    context.process_events();
    EXPECT_EQ(inner_builds, 3);
}

TEST_F(ContextTest, SizeAndScaleChangesResizeTheWindowAndTellTheRoot)
{
    context.add_model(context.root(), std::make_unique<RecordingModel>("root", log));
    std::vector<std::pair<int, int>> resizes;
    // Only the resize hook is set; it records each physical size the window is asked for.
    context.set_window_hooks({.resize = [&](int w, int h) { resizes.emplace_back(w, h); },
                              .keyboard_focus = {},
                              .fill = {}});
    // At scale 1, 300x100 logical asks for 300x100. Scale 1.5 then asks for 450x150. Repeating the
    // same scale asks for nothing.
    context.set_window_size({300, 100});
    context.set_user_scale(1.5);
    context.set_user_scale(1.5);
    // Geometry notices are queued, one per actual change, and reach the root's model here.
    context.process_events();
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{300, 100}, {450, 150}}));
    EXPECT_EQ(log, (Log{"root:geometry", "root:geometry"}));
    EXPECT_EQ(context.physical_size(), (Size{450, 150}));

    // Size and scale in one step: one resize, one notice; the same again changes nothing.
    resizes.clear();
    log.clear();
    // 200x100 at scale 2 gives a single 400x200 request.
    context.set_window_geometry({200, 100}, 2.0);
    context.set_window_geometry({200, 100}, 2.0);
    context.process_events();
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{400, 200}}));
    EXPECT_EQ(log, (Log{"root:geometry"}));
}

// Whether every pixel of `area` of the image is 0xRRGGBB `rgb`.
bool fills(const render::Image& image, Rect area, std::uint32_t rgb)
{
    // Pixel coordinates come from truncating the area's float edges. An empty area, such as a
    // zero-width strip, yields true.
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
    {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
        {
            if (image.pixel(x, y) != rgb)
            {
                return false;
            }
        }
    }
    return true;
}

// A host may give the window another size than the content's (one that keeps its windows as
// wide as its toolbar stretches a narrow editor). The content keeps its size and place, every
// pixel of the window comes from the frame, beyond the content the root's background (also where
// a view overflows the content), and a frame with nothing dirty still draws nothing.
TEST(ContextWindowPixels, AWindowTheHostResizedIsFilledWithTheRootsBackgroundBeyondTheContent)
{
    constexpr std::uint32_t root_rgb = 0x102030;
    constexpr std::uint32_t corner_rgb = 0xc04020;
    // Splits 0xRRGGBB into its three bytes for Color::rgba8.
    const auto color = [](std::uint32_t rgb)
    {
        return Color::rgba8(static_cast<std::uint8_t>(rgb >> 16),
                            static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
    };
    // Without the default theme, only the styles set below affect the pixels.
    Context context({.logical_size = {200, 100}, .default_theme = false});
    std::vector<std::pair<int, int>> resizes;
    context.set_window_hooks({.resize = [&](int w, int h) { resizes.emplace_back(w, h); },
                              .keyboard_focus = {},
                              .fill = {}});
    context.root().edit_style([&](StyleProperties& style)
                              { style.background_color = color(root_rgb); });
    // Kept 10 pixels from the content's bottom-right corner.
    context.add<View>("corner").edit_style(
        [&](StyleProperties& style)
        {
            style.left = Units::stretch(1);
            style.top = Units::stretch(1);
            style.right = Units::px(10);
            style.bottom = Units::px(10);
            style.width = Units::px(20);
            style.height = Units::px(10);
            style.background_color = color(corner_rgb);
        });
    // Overflows the content to the right.
    context.add<View>("spill").edit_style(
        [&](StyleProperties& style)
        {
            style.position_type = PositionType::SelfDirected;
            style.left = Units::px(190);
            style.width = Units::px(40);
            style.height = Units::px(10);
            style.background_color = color(corner_rgb);
        });
    // Starts empty; each frame resizes it to the frame's size, which the loop checks.
    render::Image image(0, 0);
    const auto now = std::chrono::steady_clock::now();
    // The first frame paints and returns the whole 200x100 content.
    EXPECT_EQ(context.frame(now, image), (Rect{0, 0, 200, 100}));

    struct Step
    {
        const char* name;
        std::function<void()> change;
        Size window;
        Size content;
        // The content's size the window was asked for, if it was.
        std::vector<std::pair<int, int>> asked;
    };
    // In every host_resized step, the content size and the resize hook are left alone.
    const Step steps[] = {
        {"the host widens and heightens the window",
         [&] {
             context.host_resized({260, 130});
         },
         {260, 130},
         {200, 100},
         {}},
        {"the host makes it smaller than the content",
         [&] {
             context.host_resized({150, 80});
         },
         {150, 80},
         {200, 100},
         {}},
        {"the host gives it the content's size",
         [&] {
             context.host_resized({200, 100});
         },
         {200, 100},
         {200, 100},
         {}},
        {"the content grows in a window the host widened",
         [&]
         {
             context.host_resized({260, 100});
             // Growing the content asks the window for 220x110, and that request replaces the 260
             // wide size the host gave.
             context.set_window_size({220, 110});
         },
         {220, 110},
         {220, 110},
         {{220, 110}}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        resizes.clear();
        step.change();
        EXPECT_EQ(resizes, step.asked);
        EXPECT_EQ(context.window_pixels(), step.window);
        EXPECT_EQ(context.physical_size(), step.content);
        const Rect window{0, 0, step.window.width, step.window.height};
        // After each change, the whole window is repainted.
        EXPECT_EQ(context.frame(now, image), window);
        ASSERT_EQ(image.width(), static_cast<int>(step.window.width));
        ASSERT_EQ(image.height(), static_cast<int>(step.window.height));
        // The corner's place follows its style: right 10 plus width 20 gives width - 30, and
        // bottom 10 plus height 10 gives height - 20.
        const Rect corner{step.content.width - 30, step.content.height - 20, 20, 10};
        // At 150x80 the corner, at 170..190 by 80..90, lies outside the window, so it is not
        // checked.
        if (corner.right() <= window.right() && corner.bottom() <= window.bottom())
        {
            EXPECT_TRUE(fills(image, corner, corner_rgb));
        }
        // When the window is narrower or shorter than the content, these strips have negative or
        // zero extent; only their intersection with the window is checked.
        const Rect right{step.content.width, 0, step.window.width - step.content.width,
                         step.window.height};
        const Rect below{0, step.content.height, step.window.width,
                         step.window.height - step.content.height};
        EXPECT_TRUE(fills(image, right.intersection(window), root_rgb));
        EXPECT_TRUE(fills(image, below.intersection(window), root_rgb));
        // With nothing dirty, a second frame returns an empty rect.
        EXPECT_TRUE(context.frame(now, image).empty());
    }
}

// A host may stretch the window as far as X allows (32767 pixels a side): the frame image stays
// within render::max_frame_side, and the window system fills the rest with the root's
// background, once per damage there.
TEST(ContextWindowPixels, AWindowBeyondTheFrameBoundIsFilledByTheWindowSystem)
{
    constexpr std::uint32_t root_rgb = 0x102030;
    constexpr float bound = render::max_frame_side;
    Context context({.logical_size = {200, 100}, .default_theme = false});
    context.root().edit_style([&](StyleProperties& style)
                              { style.background_color = Color::rgba8(0x10, 0x20, 0x30); });
    // Each call to the fill hook is recorded as an area and a 0xRRGGBB color.
    std::vector<std::pair<Rect, std::uint32_t>> filled;
    context.set_window_hooks(
        {.resize = {}, .keyboard_focus = {}, .fill = [&](Rect area, std::uint32_t rgb) {
             filled.emplace_back(area, rgb);
         }});
    render::Image image(0, 0);
    const auto now = std::chrono::steady_clock::now();
    // The 200x100 window is within the bound, so the first frame needs no fill.
    static_cast<void>(context.frame(now, image));
    EXPECT_TRUE(filled.empty());

    struct Step
    {
        const char* name;
        Size window;
        Size image;
        std::vector<Rect> filled;
    };
    const Step steps[] = {
        {"wider and taller",
         {32767, 32767},
         {bound, bound},
         {{bound, 0, 32767 - bound, 32767}, {0, bound, bound, 32767 - bound}}},
        {"wider only", {20000, 300}, {bound, 300}, {{bound, 0, 20000 - bound, 300}}},
        {"within the bound", {bound, 500}, {bound, 500}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        filled.clear();
        // The frame image is clamped to the bound on each side. The fill hook covers the rest:
        // first the strip right of the image at full window height, then the strip below it at the
        // image's width.
        context.host_resized(step.window);
        EXPECT_EQ(context.frame_pixels(), step.image);
        EXPECT_EQ(context.frame(now, image), (Rect{0, 0, step.image.width, step.image.height}));
        EXPECT_EQ(image.width(), static_cast<int>(step.image.width));
        EXPECT_EQ(image.height(), static_cast<int>(step.image.height));
        ASSERT_EQ(filled.size(), step.filled.size());
        for (std::size_t i = 0; i < filled.size(); ++i)
        {
            EXPECT_EQ(filled[i].first, step.filled[i]);
            EXPECT_EQ(filled[i].second, root_rgb);
        }
        // A frame without damage neither repaints nor fills again.
        filled.clear();
        EXPECT_TRUE(context.frame(now, image).empty());
        EXPECT_TRUE(filled.empty()) << "filled again without damage";
    }
}

TEST(PhysicalSide, RoundsAndStaysWithinTheFrameBound)
{
    struct Case
    {
        float logical;
        double scale;
        int expected;
    };
    const Case cases[] = {
        {680.0f, 1.0, 680},
        {530.0f, 1.25, 663},
        {680.0f, 1.5, 1020},
        {1360.0f, 30.0, 8192},
        {680.0f, 0.0, 1},
        {680.0f, -1.0, 1},
        {680.0f, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(physical_side(c.logical, c.scale), c.expected) << c.logical << " x " << c.scale;
    }
}

} // namespace

#include "editor_window_fixture.hpp"
#include "tests/vorn_ui/support/test_fonts.hpp"
#include "vorn_ui/bindings/model.hpp"
#include "vorn_ui/views/label.hpp"
#include "vorn_ui/views/text_field.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::ui::TextField;

constexpr std::uint32_t probe_rgb = 0xc04020;
constexpr std::uint32_t other_rgb = 0x40a060;

// Physical pixels of a logical rectangle.
Rect scaled(Rect logical, double scale)
{
    const auto s = static_cast<float>(scale);
    return {logical.x * s, logical.y * s, logical.width * s, logical.height * s};
}

// A 40 x 30 box of probe_rgb kept 10 logical pixels from the content's bottom-right corner.
void add_corner_probe(Context& context)
{
    context.add<Probe>(Rect{0, 0, 40, 30}, probe_rgb)
        .edit_style(
            [](StyleProperties& style)
            {
                style.left = Units::stretch(1);
                style.top = Units::stretch(1);
                style.right = Units::px(10);
                style.bottom = Units::px(10);
            });
}

// Keeps the names of the events that reach the root.
class RootLog final : public vorn::ui::Model
{
public:
    explicit RootLog(std::vector<std::string>& names) : names_(names) {}
    void event(Context&, Event& event) override { names_.push_back(describe(event)); }

private:
    std::vector<std::string>& names_;
};

TEST_F(EditorWindowTest, AClickReachesTheViewUnderItAtItsPhysicalPosition)
{
    const Rect box{50, 40, 100, 60};
    for (const double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        int frames = 0;
        Probe* probe = nullptr;
        auto editor = open(options(
            {300, 200}, [&](Context& context) { probe = &context.add<Probe>(box, probe_rgb); },
            frames, scale));
        ASSERT_NE(editor, nullptr);
        const xcb_window_t window = editor_window_in(parent);
        const Rect physical = scaled(box, scale);
        ASSERT_TRUE(pump_until_shown(window, physical, probe_rgb));

        // Up and left of the box: inside it only if logical and physical pixels were mixed up at
        // scale 2.
        input->move_pointer(window, static_cast<int>(physical.x) - 10,
                            static_cast<int>(physical.y) - 10);
        input->click(1);
        const Point at{physical.x + 7, physical.y + 5};
        input->move_pointer(window, static_cast<int>(at.x), static_cast<int>(at.y));
        input->click(1);
        ASSERT_TRUE(pump_until([&] { return !probe->seen_of("release").empty(); }));
        EXPECT_EQ(probe->seen_of("press"), (std::vector<Seen>{{"press", at}}));
        EXPECT_EQ(probe->seen_of("release"), (std::vector<Seen>{{"release", at}}));
    }
}

TEST_F(EditorWindowTest, PressesInQuickSuccessionBecomeDoubleAndTripleClicks)
{
    int frames = 0;
    Probe* probe = nullptr;
    auto editor = open(options(
        {300, 200},
        [&](Context& context) {
            probe = &context.add<Probe>(Rect{20, 20, 200, 100}, probe_rgb);
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {20, 20, 200, 100}, probe_rgb));

    input->move_pointer(window, 60, 50);
    for (int click = 0; click < 3; ++click)
    {
        input->click(1);
    }
    ASSERT_TRUE(pump_until([&] { return probe->seen_of("release").size() == 3; }));
    EXPECT_EQ(probe->names_but_moves(), (std::vector<std::string>{"press", "release", "double",
                                                                  "release", "triple", "release"}));
}

// The X server keeps sending the pointer's events to the window while a button it got the press
// of is held, wherever the pointer goes; the view holding the capture gets them all.
TEST_F(EditorWindowTest, ADragThatLeavesTheWindowKeepsReachingTheCapturingView)
{
    int frames = 0;
    Probe* probe = nullptr;
    auto editor = open(options(
        {300, 200},
        [&](Context& context)
        {
            probe = &context.add<Probe>(Rect{100, 60, 100, 40}, probe_rgb);
            probe->on_event = [](Context& c, Probe& self, Event& event)
            {
                const std::string what = describe(event);
                if (what == "press")
                {
                    c.capture(self);
                }
                else if (what == "release")
                {
                    c.release_capture(self);
                }
            };
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {100, 60, 100, 40}, probe_rgb));

    input->move_pointer(window, 150, 80);
    ASSERT_TRUE(pump_until([&] { return !probe->seen_of("move").empty(); }));
    probe->seen.clear();
    input->press_button(1);
    // Right of the window, over the host's window; then up and left of both.
    input->move_pointer(window, 340, 90);
    input->move_pointer(window, -20, -10);
    input->release_button(1);
    ASSERT_TRUE(pump_until([&] { return !probe->seen_of("release").empty(); }));
    EXPECT_EQ(probe->seen, (std::vector<Seen>{{"press", {150, 80}},
                                              {"move", {340, 90}},
                                              {"move", {-20, -10}},
                                              {"release", {-20, -10}}}));
    EXPECT_EQ(editor->context().captured(), 0U);
    // The pointer is outside: nothing shows the hover any more.
    idle_passes(3);
    EXPECT_FALSE(probe->has_state(vorn::ui::PseudoState::Hover));
    EXPECT_FALSE(editor->context().root().has_state(vorn::ui::PseudoState::Hover));
}

// Typing into a text field: it takes the X keyboard focus from the host's window while editing
// and gives it back when done.
TEST_F(EditorWindowTest, ATextFieldEditsWithTheKeyboardFocusAndGivesItBack)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> keys;
        // After the keys, the host's window takes the focus back.
        bool host_takes_focus;
        // The text submitted with success; none when the edit is cancelled.
        std::optional<std::string> submitted;
    };
    const Case cases[] = {
        {"a typed value with Enter", {XKB_KEY_4, XKB_KEY_2, XKB_KEY_Return}, false, "42"},
        {"a correction",
         {XKB_KEY_1, XKB_KEY_9, XKB_KEY_BackSpace, XKB_KEY_5, XKB_KEY_Return},
         false,
         "15"},
        {"Escape", {XKB_KEY_7, XKB_KEY_Escape}, false, std::nullopt},
        {"the host taking the focus", {XKB_KEY_7}, true, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const xcb_window_t host_focus = client->create_window(40, 40, 0, 1000, 0);
        client->set_input_focus(host_focus);
        int frames = 0;
        Probe* button = nullptr;
        TextField* field = nullptr;
        std::optional<std::string> submitted;
        int cancelled = 0;
        auto editor = open(options(
            {300, 200},
            [&](Context& context)
            {
                field = &context.add<TextField>(
                    "10",
                    [&](Context&, const View&, const std::string& text, bool success)
                    { submitted = success ? text : "failed: " + text; },
                    [&](Context&, const View&) { ++cancelled; });
                button = &context.add<Probe>(Rect{20, 120, 80, 30}, probe_rgb);
                button->on_event = [&](Context& context, Probe&, Event& event)
                {
                    if (describe(event) == "press")
                    {
                        field->start_editing(context);
                    }
                };
            },
            frames));
        ASSERT_NE(editor, nullptr);
        const xcb_window_t window = editor_window_in(parent);
        ASSERT_TRUE(pump_until_shown(window, {20, 120, 80, 30}, probe_rgb));

        input->move_pointer(window, 40, 130);
        input->click(1);
        ASSERT_TRUE(pump_until([&] { return field->editing(); }));
        ASSERT_TRUE(pump_until([&] { return client->input_focus() == window; }));
        for (const std::uint32_t key : c.keys)
        {
            input->type_key(key);
        }
        if (c.host_takes_focus)
        {
            ASSERT_TRUE(pump_until([&] { return field->edit().text() == "7"; }));
            client->set_input_focus(host_focus);
        }
        ASSERT_TRUE(pump_until([&] { return submitted || cancelled > 0; }));
        EXPECT_EQ(submitted, c.submitted);
        EXPECT_EQ(cancelled, c.submitted ? 0 : 1);
        EXPECT_FALSE(field->editing());
        EXPECT_EQ(editor->context().focused(), 0U);
        EXPECT_EQ(editor->context().captured(), 0U);
        EXPECT_TRUE(pump_until([&] { return client->input_focus() == host_focus; }));
        editor.reset();
        client->destroy_window(host_focus);
    }
}

// The program sets the logical size and the user scale factor: the X window follows, the root
// hears of it, and the whole new area is drawn.
TEST_F(EditorWindowTest, SizeAndScaleChangesResizeTheWindowAndDrawTheNewArea)
{
    int frames = 0;
    std::vector<std::string> root_events;
    auto editor = open(options(
        {300, 200},
        [&](Context& context)
        {
            context.add_model(context.root(), std::make_unique<RootLog>(root_events));
            add_corner_probe(context);
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {250, 160, 40, 30}, probe_rgb));

    struct Step
    {
        const char* name;
        std::function<void(Context&)> change;
        std::pair<int, int> physical;
        // An area that was outside the window before.
        Rect new_area;
        Rect probe;
    };
    const Step steps[] = {
        {"a larger logical size",
         [](Context& c) {
             c.set_window_size({400, 250});
         },
         {400, 250},
         {300, 0, 100, 200},
         {350, 210, 40, 30}},
        {"user scale 2",
         [](Context& c) { c.set_user_scale(2.0); },
         {800, 500},
         {400, 0, 400, 400},
         {700, 420, 80, 60}},
    };
    std::size_t changes = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change(editor->context());
        ++changes;
        ASSERT_TRUE(pump_until([&] { return client->size_of(window) == step.physical; }));
        ASSERT_TRUE(pump_until(
            [&]
            {
                return std::count(root_events.begin(), root_events.end(), "geometry") ==
                       static_cast<std::ptrdiff_t>(changes);
            }));
        EXPECT_TRUE(pump_until_shown(window, step.probe, probe_rgb));
        EXPECT_TRUE(pump_until_shown(window, step.new_area, root_rgb));
    }
}

// A host that keeps its windows as wide as its toolbar stretches a narrower editor's X window.
// Here the editor first showed a box at its right edge and then narrowed; the host widens and
// heightens it again. The content keeps its size and place, and every pixel beyond it shows the
// root's background of the current frame: neither what the window showed before nor the box that
// now lies beyond the content. Once drawn, frames that change nothing present nothing.
TEST_F(EditorWindowTest, AWindowTheHostStretchedShowsTheRootsBackgroundBeyondTheContent)
{
    int frames = 0;
    auto editor = open(options(
        {400, 200},
        [&](Context& context)
        {
            context.add<Probe>(Rect{300, 0, 100, 200}, other_rgb);
            add_corner_probe(context);
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {300, 0, 100, 150}, other_rgb));

    // The box stays where it is, beyond the narrower content.
    editor->context().set_window_size({300, 200});
    ASSERT_TRUE(pump_until([&] { return client->size_of(window) == std::pair{300, 200}; }));
    ASSERT_TRUE(pump_until_shown(window, {250, 160, 40, 30}, probe_rgb));

    client->resize_window(window, 400, 250);
    const Rect right{300, 0, 100, 250};
    const Rect below{0, 200, 300, 50};
    EXPECT_TRUE(pump_until_shown(window, right, root_rgb));
    EXPECT_TRUE(pump_until_shown(window, below, root_rgb));
    EXPECT_TRUE(shows(window, {250, 160, 40, 30}, probe_rgb));
    EXPECT_EQ(editor->context().physical_size(), (Size{300, 200}));

    ASSERT_TRUE(pump_frames(frames, 3));
    constexpr std::uint32_t painted = 0x00ff00;
    client->fill_rect(window, 0, 0, 400, 250, painted);
    ASSERT_TRUE(pump_frames(frames, 5));
    EXPECT_TRUE(shows(window, {0, 0, 400, 250}, painted));
}

// Only what changed is drawn and presented: paint the client's own colour over the window, and
// whatever the editor does not present again keeps it.
TEST_F(EditorWindowTest, AFrameThatChangesNothingPresentsNothing)
{
    struct Case
    {
        const char* name;
        bool default_theme;
        // Adds what else the scene shows, away from the two boxes.
        std::function<void(Context&)> build;
    };
    const Case cases[] = {
        {"boxes", false, nullptr},
        {"text and a text field in the default theme", true,
         [](Context& context)
         {
             vorn::ui::test::add_noto_sans(context);
             context.set_default_font_families({"Noto Sans"});
             context.add<vorn::ui::Label>("Gain").edit_style(
                 [](StyleProperties& style)
                 {
                     style.position_type = vorn::ui::PositionType::SelfDirected;
                     style.left = Units::px(220);
                     style.top = Units::px(20);
                 });
             context
                 .add<TextField>(
                     "10", [](Context&, const View&, const std::string&, bool) {},
                     [](Context&, const View&) {})
                 .edit_style(
                     [](StyleProperties& style)
                     {
                         style.position_type = vorn::ui::PositionType::SelfDirected;
                         style.left = Units::px(220);
                         style.top = Units::px(100);
                     });
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int frames = 0;
        Probe* first = nullptr;
        WindowOptions made = options(
            {300, 200},
            [&](Context& context)
            {
                first = &context.add<Probe>(Rect{20, 20, 180, 30}, probe_rgb);
                context.add<Probe>(Rect{20, 100, 180, 30}, probe_rgb);
                if (c.build)
                {
                    c.build(context);
                }
            },
            frames);
        made.default_theme = c.default_theme;
        auto editor = open(std::move(made));
        ASSERT_NE(editor, nullptr);
        const xcb_window_t window = editor_window_in(parent);
        ASSERT_TRUE(pump_until_shown(window, {20, 100, 180, 30}, probe_rgb));
        ASSERT_TRUE(pump_frames(frames, 3));

        constexpr std::uint32_t painted = 0x00ff00;
        const Rect whole{0, 0, 300, 200};
        client->fill_rect(window, 0, 0, 300, 200, painted);
        // The pointer moves over the views and away: hover changes that change no style.
        input->move_pointer(window, 50, 30);
        input->move_pointer(window, 230, 110);
        input->move_pointer(window, 50, 110);
        input->move_pointer(window, 250, 180);
        ASSERT_TRUE(pump_frames(frames, 5));
        EXPECT_TRUE(shows(window, whole, painted));

        first->edit_style([](StyleProperties& style)
                          { style.background_color = opaque(other_rgb); });
        EXPECT_TRUE(pump_until_shown(window, {20, 20, 180, 30}, other_rgb));
        ASSERT_TRUE(pump_frames(frames, 3));
        EXPECT_TRUE(shows(window, {0, 0, 300, 20}, painted));
        EXPECT_TRUE(shows(window, {0, 50, 300, 150}, painted));
        EXPECT_TRUE(shows(window, {0, 20, 20, 30}, painted));
        EXPECT_TRUE(shows(window, {200, 20, 100, 30}, painted));
    }
}

TEST_F(EditorWindowTest, AHiddenWindowDrawsNothingAndIsDrawnAgainWhenShown)
{
    int frames = 0;
    Probe* probe = nullptr;
    auto editor = open(options(
        {300, 200},
        [&](Context& context) {
            probe = &context.add<Probe>(Rect{20, 20, 180, 30}, probe_rgb);
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {20, 20, 180, 30}, probe_rgb));

    editor->set_visible(false);
    // The editor's requests reach the server on a connection of their own.
    ASSERT_TRUE(pump_until([&] { return !client->viewable(window); }));
    probe->edit_style([](StyleProperties& style) { style.background_color = opaque(other_rgb); });
    const int frames_when_hidden = frames;
    idle_passes(10);
    EXPECT_EQ(frames, frames_when_hidden);

    editor->set_visible(true);
    EXPECT_TRUE(pump_until([&] { return client->viewable(window); }));
    EXPECT_TRUE(pump_until_shown(window, {20, 20, 180, 30}, other_rgb));
    EXPECT_TRUE(pump_until_shown(window, {0, 60, 300, 140}, root_rgb));
}

TEST_F(EditorWindowTest, AnExposedAreaIsDrawnAgain)
{
    int frames = 0;
    auto editor = open(options(
        {300, 200},
        [&](Context& context) {
            context.add<Probe>(Rect{20, 20, 180, 30}, probe_rgb);
        },
        frames));
    ASSERT_NE(editor, nullptr);
    const xcb_window_t window = editor_window_in(parent);
    ASSERT_TRUE(pump_until_shown(window, {20, 20, 180, 30}, probe_rgb));
    ASSERT_TRUE(pump_frames(frames, 2));

    // A window of another client passes over part of the editor and goes again; the editor's
    // window has no background, so the cover's colour stays until the editor draws.
    const xcb_window_t cover =
        client->create_window(100, 80, 0xffff00, parent_x + 150, parent_y + 10);
    client->destroy_window(cover);
    EXPECT_TRUE(pump_until_shown(window, {150, 20, 50, 30}, probe_rgb));
    EXPECT_TRUE(pump_until_shown(window, {150, 50, 100, 40}, root_rgb));
    EXPECT_TRUE(pump_until_shown(window, {200, 10, 50, 10}, root_rgb));
}

} // namespace
} // namespace x11_tests

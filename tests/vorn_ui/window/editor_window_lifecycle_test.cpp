/*
 * Tests that an editor window opened into a host X window lets go of everything it holds and copes
 * with abrupt endings. Leaks are measured by counting /proc/self/fd entries and /SYSV mappings in
 * /proc/self/maps, before and after many rounds of opening and closing. Other cases run two
 * editors side by side, remove the parent or the connection under a live window, and close the
 * window from inside its own callbacks. Failed or misused opens must build nothing and leave no
 * watched descriptor. Drawing and closing only happen while the test pumps the fixture's loop.
 */
#include "editor_window_fixture.hpp"
#include "tests/vorn_ui/x11/display_override.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_ui/bindings/model.hpp"
#include "vorn_ui/views/text_field.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::ui::TextField;

// The probes' fill colour; pump_until_shown looks for it in the window's pixels.
constexpr std::uint32_t probe_rgb = 0xc04020;
// A second fill colour, so a style change can be seen as a redraw.
constexpr std::uint32_t other_rgb = 0x40a060;

// A model that hands every event reaching its view to a callable.
class OnEvent final : public vorn::ui::Model
{
public:
    explicit OnEvent(std::function<void(Event&)> handle) : handle_(std::move(handle)) {}
    void event(Context&, Event& event) override { handle_(event); }

private:
    std::function<void(Event&)> handle_;
};

using EditorWindowLifecycleTest = EditorWindowTest;

// What the process holds open: file descriptors (an X connection is one) and attached System V
// shared memory segments (the presenter's).
struct Holdings
{
    // Entries under /proc/self/fd, including the iterator's own open directory; that extra entry
    // is counted on every call, so only differences between calls matter.
    std::size_t descriptors = 0;
    // Mapping lines in /proc/self/maps with a /SYSV path, which is how Linux lists attached System
    // V shared memory.
    std::size_t shared_segments = 0;

    // Defaulted, so two snapshots are equal only when both counts match.
    friend bool operator==(const Holdings&, const Holdings&) = default;
};

// Takes a fresh snapshot on each call by rereading both /proc files; nothing is cached between
// calls.
Holdings holdings()
{
    Holdings held;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        ++held.descriptors;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        if (line.find("/SYSV") != std::string::npos)
        {
            ++held.shared_segments;
        }
    }
    return held;
}

// `editor` goes out of scope at the end of each round, so every window closes before the next one
// opens.
TEST_F(EditorWindowLifecycleTest, OpeningAndClosing200TimesLeavesNothingBehind)
{
    int frames = 0;
    const Holdings before = holdings();
    for (int round = 0; round < 200; ++round)
    {
        auto editor = open(options(
            {120, 80},
            [](Context& context) {
                context.add<Probe>(Rect{10, 10, 50, 20}, probe_rgb);
            },
            frames));
        ASSERT_NE(editor, nullptr) << round;
        // Exactly one child means the window from the previous round is already gone from the
        // parent.
        ASSERT_EQ(client->children(parent).size(), 1U) << round;
        // Now and then the window lives long enough to draw.
        if (round % 50 == 0)
        {
            // Only rounds 0, 50, 100 and 150 pump a frame, so the presenter's segment exists to be
            // counted. The expectation is one more descriptor and one more segment than before the
            // loop.
            ASSERT_TRUE(pump_frames(frames, 1)) << round;
            // Its connection and its presenter's segment.
            EXPECT_EQ(holdings(), (Holdings{before.descriptors + 1, before.shared_segments + 1}))
                << round;
        }
    }
    // After all 200 rounds, no child window, no watched descriptor and no extra descriptor or
    // segment may remain.
    EXPECT_TRUE(client->children(parent).empty());
    EXPECT_TRUE(loop().watched_fds().empty());
    const Holdings after = holdings();
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.shared_segments, before.shared_segments);
}

TEST_F(EditorWindowLifecycleTest, TwoWindowsOpenAtOnceKeepTheirOwnInputAndDrawing)
{
    // A second host window with its own geometry, so each editor gets a parent of its own.
    const xcb_window_t other_parent = client->create_window(300, 200, 0, 1000, 300);
    int frames[2] = {0, 0};
    Probe* probes[2] = {nullptr, nullptr};
    std::unique_ptr<EditorWindow> editors[2];
    const xcb_window_t parents[2] = {parent, other_parent};
    for (int i = 0; i < 2; ++i)
    {
        WindowOptions made = options(
            {300, 200},
            [&, i](Context& context) {
                probes[i] = &context.add<Probe>(Rect{20, 20, 100, 50}, probe_rgb);
            },
            frames[i]);
        made.parent = parents[i];
        editors[i] = open(std::move(made));
        ASSERT_NE(editors[i], nullptr);
    }
    // editor_window_in finds the editor's own X window among the parent's children.
    xcb_window_t windows[2] = {editor_window_in(parents[0]), editor_window_in(parents[1])};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(pump_until_shown(windows[i], {20, 20, 100, 50}, probe_rgb)) << i;
    }

    for (int i = 0; i < 2; ++i)
    {
        // The press lands at x 30 in the first window and x 40 in the second, so each recorded
        // position shows which window the click reached.
        input->move_pointer(windows[i], 30 + 10 * i, 30);
        input->click(1);
    }
    // The second window's release comes from the last click sent.
    ASSERT_TRUE(pump_until([&] { return !probes[1]->seen_of("release").empty(); }));
    for (int i = 0; i < 2; ++i)
    {
        // Each probe saw exactly one press, at its own window's position, so neither window got
        // the other's input.
        EXPECT_EQ(probes[i]->seen_of("press"),
                  (std::vector<Seen>{{"press", {30.0f + 10.0f * static_cast<float>(i), 30}}}))
            << i;
    }

    // The second goes on alone.
    editors[0].reset();
    // Closing the first editor must remove its window from its parent without touching the second.
    EXPECT_TRUE(client->children(parent).empty());
    probes[1]->edit_style([](StyleProperties& style)
                          { style.background_color = opaque(other_rgb); });
    EXPECT_TRUE(pump_until_shown(windows[1], {20, 20, 100, 50}, other_rgb));
    input->move_pointer(windows[1], 50, 40);
    input->click(1);
    // Two releases on the second probe: the one from the first round of clicks and this one.
    EXPECT_TRUE(pump_until([&] { return probes[1]->seen_of("release").size() == 2; }));
    editors[1].reset();
    // The host window is destroyed only after the editor in it has closed.
    client->destroy_window(other_parent);
}

// When the host destroys its window under the editor, or the X connection breaks, the editor
// draws no more frames and stops watching its connection, whose descriptor may stay readable
// for good (a closed connection always is); the owner closes it later as usual.
TEST_F(EditorWindowLifecycleTest, AWindowWhoseParentOrConnectionWentStopsAndClosesLater)
{
    struct Case
    {
        const char* name;
        std::function<void(vorn::testing::x11::TestClient&, xcb_window_t parent,
                           xcb_window_t window)>
            end;
    };
    // The first case destroys the host window; the second has the server cut the connection that
    // owns the editor's window.
    const Case cases[] = {
        {"the parent destroyed",
         [](auto& client, xcb_window_t parent, xcb_window_t) { client.destroy_window(parent); }},
        {"the connection closed by the server",
         [](auto& client, xcb_window_t, xcb_window_t window) { client.kill_owner(window); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const xcb_window_t host = client->create_window(300, 200, 0, 0, 0);
        int frames = 0;
        WindowOptions made = options(
            {300, 200},
            [](Context& context) {
                context.add<Probe>(Rect{20, 20, 100, 50}, probe_rgb);
            },
            frames);
        made.parent = host;
        auto editor = open(std::move(made));
        ASSERT_NE(editor, nullptr);
        const xcb_window_t window = editor_window_in(host);
        ASSERT_TRUE(pump_until_shown(window, {20, 20, 100, 50}, probe_rgb));

        c.end(*client, host, window);
        // The editor must stop watching its descriptor on its own, before the owner resets it.
        ASSERT_TRUE(pump_until([] { return loop().watched_fds().empty(); }));
        const int frames_at_end = frames;
        idle_passes(5);
        // Five idle passes after the end must not draw a single frame.
        EXPECT_EQ(frames, frames_at_end);

        // What the owner may still do is harmless.
        editor->context().set_window_size({400, 300});
        editor->set_visible(false);
        editor->set_visible(true);
        idle_passes(3);
        EXPECT_EQ(frames, frames_at_end);
        editor.reset();
        // Only the editor's connection was killed; the test client's own connection stays up.
        EXPECT_TRUE(client->connected());
        client->destroy_window(host);
    }
}

// The owner may close the window from inside any of the window's own callbacks; the window goes
// once the callback has returned, and a text field that was editing gives the keyboard focus back.
TEST_F(EditorWindowLifecycleTest, ClosingFromInsideItsOwnHandlersIsSafe)
{
    enum class Where
    {
        PressHandler,
        IdleCallback,
        SubmitCallback,
        WhileEditing,
    };
    struct Case
    {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        {"a view's press handler", Where::PressHandler},
        {"the idle callback", Where::IdleCallback},
        {"a text field's submit callback", Where::SubmitCallback},
        {"a view's handler while a text field edits", Where::WhileEditing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A separate window at x 1000 holds the X focus first, so the check at the end can tell
        // the focus was handed back.
        const xcb_window_t host_focus = client->create_window(40, 40, 0, 1000, 0);
        client->set_input_focus(host_focus);
        int frames = 0;
        std::unique_ptr<EditorWindow> editor;
        bool closed = false;
        // Resets the owning pointer from inside whichever callback is running, then sets the flag
        // that pump_until waits on.
        const auto close = [&]
        {
            editor.reset();
            closed = true;
        };
        TextField* field = nullptr;
        WindowOptions made = options(
            {300, 200},
            [&](Context& context)
            {
                // The field's first callback, the submit one, closes the window.
                field = &context.add<TextField>(
                    "10", [&](Context&, const View&, const std::string&, bool) { close(); },
                    [](Context&, const View&) {});
                auto& button = context.add<Probe>(Rect{20, 120, 80, 30}, probe_rgb);
                // A press closes the window at once in the PressHandler case. In every other case
                // it starts editing the field.
                button.on_event = [&](Context& inner, Probe&, Event& event)
                {
                    if (describe(event) == "press")
                    {
                        if (c.where == Where::PressHandler)
                        {
                            close();
                        }
                        else
                        {
                            field->start_editing(inner);
                        }
                    }
                };
                // The release after the press that started editing goes to the field, which
                // holds the capture, and bubbles up to the root.
                context.add_model(context.root(), std::make_unique<OnEvent>(
                                                      [&](Event& event)
                                                      {
                                                          // Closes the window on the release that reaches the
                                                          // root while the field is still editing.
                                                          if (c.where == Where::WhileEditing &&
                                                              describe(event) == "release" &&
                                                              field->editing())
                                                          {
                                                              close();
                                                          }
                                                      }));
            },
            frames);
        if (c.where == Where::IdleCallback)
        {
            // This replaces made.idle and counts its own calls in frames; the third call closes
            // the window.
            made.idle = [&](Context&)
            {
                if (++frames == 3)
                {
                    close();
                }
            };
        }
        editor = open(std::move(made));
        ASSERT_NE(editor, nullptr);
        const xcb_window_t window = editor_window_in(parent);

        // The idle case needs no input; the other cases click the probe at (40, 130), inside its
        // box.
        switch (c.where)
        {
        case Where::PressHandler:
            ASSERT_TRUE(pump_until_shown(window, {20, 120, 80, 30}, probe_rgb));
            input->move_pointer(window, 40, 130);
            input->click(1);
            break;
        case Where::IdleCallback:
            break;
        case Where::SubmitCallback:
            ASSERT_TRUE(pump_until_shown(window, {20, 120, 80, 30}, probe_rgb));
            input->move_pointer(window, 40, 130);
            input->click(1);
            // Return is typed only after the editor window holds the X focus, so the key reaches
            // the field.
            ASSERT_TRUE(pump_until([&] { return client->input_focus() == window; }));
            input->type_key(XKB_KEY_Return);
            break;
        case Where::WhileEditing:
            ASSERT_TRUE(pump_until_shown(window, {20, 120, 80, 30}, probe_rgb));
            input->move_pointer(window, 40, 130);
            input->click(1);
            break;
        }
        ASSERT_TRUE(pump_until([&] { return closed; }));
        EXPECT_TRUE(client->children(parent).empty());
        idle_passes(3);
        // The focus must be back on host_focus, even in the cases that closed while the field was
        // editing.
        EXPECT_EQ(client->input_focus(), host_focus);
        client->destroy_window(host_focus);
    }
}

TEST_F(EditorWindowLifecycleTest, OpeningFailsCleanlyWithoutAServerOrAParent)
{
    // Creating and then destroying a window yields an id that no longer names one.
    const xcb_window_t destroyed = client->create_window(10, 10);
    client->destroy_window(destroyed);
    // The fixture's DISPLAY, kept for the case that must still reach the server.
    const std::string display = std::getenv("DISPLAY");
    struct Case
    {
        const char* name;
        // None unsets DISPLAY.
        std::optional<std::string> display;
        std::uint32_t parent;
        const char* reason_part;
    };
    const Case cases[] = {
        {"no DISPLAY", std::nullopt, parent, "DISPLAY is not set"},
        {"a DISPLAY that names no server", ":", parent, "Cannot connect"},
        {"a parent that no longer exists", display, destroyed, "does not exist"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets DISPLAY to the case's value, or unsets it, for the length of one case.
        const DisplayOverride override_display(c.display);
        int frames = 0;
        bool built = false;
        WindowOptions made = options(
            {300, 200}, [&](Context&) { built = true; }, frames);
        made.parent = c.parent;
        // open yields a variant; the std::string alternative holds the reason it failed.
        auto opened = EditorWindow::open(std::move(made));
        const std::string* reason = std::get_if<std::string>(&opened);
        ASSERT_NE(reason, nullptr);
        EXPECT_NE(reason->find(c.reason_part), std::string::npos) << *reason;
        // A failed open must never run the builder, watch a descriptor or draw a frame.
        EXPECT_FALSE(built);
        EXPECT_TRUE(loop().watched_fds().empty());
        idle_passes(2);
        EXPECT_EQ(frames, 0);
    }
    EXPECT_TRUE(client->children(parent).empty());
}

TEST_F(EditorWindowLifecycleTest, OpeningWithoutASchedulerIsAMisuseThatOpensNothing)
{
    int frames = 0;
    bool built = false;
    WindowOptions made = options(
        {300, 200}, [&](Context&) { built = true; }, frames);
    // A null scheduler makes open throw vorn::FatalError; the cast only discards the result that
    // is never returned.
    made.scheduler = nullptr;
    EXPECT_THROW(static_cast<void>(EditorWindow::open(std::move(made))), vorn::FatalError);
    EXPECT_FALSE(built);
    EXPECT_TRUE(client->children(parent).empty());
}

} // namespace
} // namespace x11_tests

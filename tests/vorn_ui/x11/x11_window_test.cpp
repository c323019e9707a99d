/*
 * Tests X11Window against an Xvfb server through the WindowTest fixture. Each test opens windows
 * in the test client's parent, pumps the TestLoop until the Recorder holds the event it waits for,
 * and then checks the server's view through the client's own connection. The tests cover window
 * attributes and the XEmbed property, repeated opening and closing, two windows at once, a parent
 * destroyed under a window, and an X error that is logged but not fatal. They also cover opening
 * failures, which resizes get reported, events read while busy, size clamping and exposure.
 */
#include "display_override.hpp"
#include "vorn_log/logger.hpp"
#include "window_fixture.hpp"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::testing::x11::TestClient;

// Owns a reply that xcb allocates with malloc and frees it with std::free. A reply is null when
// its request failed, which is why each one is asserted non-null before use.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

using X11WindowTest = WindowTest;

// Lowercase hex with no prefix, the form the logged warning uses for the resource: for example
// 0x400001 gives "400001".
std::string hex_id(std::uint32_t id)
{
    std::ostringstream text;
    text << std::hex << id;
    return text.str();
}

TEST_F(X11WindowTest, OpensAMappedChildOfTheParentWithXembedInfoOnTheRootVisual)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    // The parent must have exactly one child, and it must be this window.
    EXPECT_EQ(client->children(parent), std::vector<xcb_window_t>{window->id()});
    EXPECT_EQ(client->size_of(window->id()), (std::pair{300, 200}));
    // Attributes are read only after the first exposure, so the map has been processed and
    // map_state can be compared with viewable.
    ASSERT_TRUE(wait_until_shown(*window));

    xcb_connection_t* connection = client->connection();
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window->id()), nullptr),
        &std::free);
    ASSERT_NE(attributes, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    EXPECT_EQ(attributes->visual, screen->root_visual);
    EXPECT_EQ(attributes->colormap, screen->default_colormap);

    const char name[] = "_XEMBED_INFO";
    // only_if_exists is 1, so this query creates no atom; the atom exists once the window has set
    // the property.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name),
                              nullptr),
        &std::free);
    ASSERT_NE(atom, nullptr);
    // No delete, the type must be the atom itself, and at most two 32-bit units are read from
    // offset 0. That is the 8 bytes checked next: a version and a flags word.
    const Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window->id(), atom->atom, atom->atom, 0, 2),
            nullptr),
        &std::free);
    ASSERT_NE(property, nullptr);
    ASSERT_EQ(xcb_get_property_value_length(property.get()), 8);
    const auto* info = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    EXPECT_EQ(info[0], 0U) << "XEmbed protocol version";
    EXPECT_EQ(info[1], 1U) << "XEMBED_MAPPED";
}

TEST_F(X11WindowTest, OpeningAndClosing200TimesLeavesNoWindowBehind)
{
    for (int round = 0; round < 200; ++round)
    {
        // opened is local to each round, so its window is destroyed before the next round. The
        // count staying at 1 shows every earlier window is gone from the server.
        auto opened = X11Window::open(parent, 120, 80);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<X11Window>>(opened)) << round;
        ASSERT_EQ(client->children(parent).size(), 1U) << round;
    }
    EXPECT_TRUE(client->children(parent).empty());
}

TEST_F(X11WindowTest, TwoWindowsOpenAtOnceKeepTheirOwnEvents)
{
    // A second parent beside the first, at x = parent_width + 10, so the two windows never cover
    // each other.
    const xcb_window_t other_parent = client->create_window(200, 200, 0, parent_width + 10, 0);
    auto first = open_window(200, 150);
    const auto second = open_window(200, 150, X11Window::Presentation::SharedMemory, other_parent);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(wait_until_shown(*first));
    ASSERT_TRUE(wait_until_shown(*second));

    client->resize_window(first->id(), 210, 160);
    // Each resize is awaited before the next one is sent, so every window's list holds only its
    // own size.
    ASSERT_TRUE(pump_until([&] { return !first->seen.resizes.empty(); }));
    client->resize_window(second->id(), 220, 170);
    ASSERT_TRUE(pump_until([&] { return !second->seen.resizes.empty(); }));
    EXPECT_EQ(first->seen.resizes, (std::vector<std::pair<int, int>>{{210, 160}}));
    EXPECT_EQ(second->seen.resizes, (std::vector<std::pair<int, int>>{{220, 170}}));

    const xcb_window_t first_id = first->id();
    // Destroying the first HookedWindow removes its loop hooks and its window. The server then no
    // longer knows the id, while the second window goes on getting resizes and never reports gone.
    first.reset();
    EXPECT_EQ(client->size_of(first_id), std::nullopt);
    client->resize_window(second->id(), 230, 180);
    ASSERT_TRUE(pump_until([&] { return second->seen.resizes.size() == 2; }));
    EXPECT_EQ(second->seen.resizes.back(), (std::pair{230, 180}));
    EXPECT_EQ(second->seen.gone, 0);
}

TEST_F(X11WindowTest, TheParentDestroyedWhileOpenEndsTheWindowOnce)
{
    auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    // Destroying the parent takes the child with it on the server; the window hears of it through
    // its fd and reports on_gone.
    client->destroy_window(parent);
    ASSERT_TRUE(pump_until([&] { return window->seen.gone > 0; }));

    // Everything after the end is a no-op, and closing is as usual.
    const std::vector<std::uint8_t> pixels(300 * 200 * 4, 0xff);
    (*window)->present(pixels.data(), 300 * 4, 300, 200, Rect{0, 0, 300, 200});
    (*window)->resize(400, 300);
    (*window)->take_keyboard_focus();
    (*window)->restore_keyboard_focus();
    (*window)->dispatch(true, window->seen);
    // gone stays 1 after the calls above, so the end is reported only once.
    EXPECT_EQ(window->seen.gone, 1);
    window.reset();
    EXPECT_TRUE(client->connected());
}

// Keeps the warnings logged while it is installed (once per process: the facade takes one).
class WarningLog final : public vorn_log::Logger
{
public:
    // Static locals install the logger only once per process. The set_logger result is kept and
    // checked on every call, so if another logger had already been installed, every test using
    // this one fails.
    static WarningLog& installed()
    {
        static WarningLog log;
        static const bool set = vorn_log::set_logger(log);
        EXPECT_TRUE(set);
        vorn_log::set_max_level(vorn_log::LogLevel::Warn);
        return log;
    }

    // Accepts every level and target; which records arrive is left to set_max_level.
    [[nodiscard]] bool enabled(vorn_log::LogLevel, std::string_view) const override { return true; }
    void log(const vorn_log::LogRecord& record) override
    {
        // Each line is "target: message", the form the test's expectation is written in.
        lines.push_back(std::string(record.target) + ": " + std::string(record.message));
    }
    void flush() override {}

    std::vector<std::string> lines;
};

// Asking for the focus while the window is not viewable is a BadMatch error from the server.
TEST_F(X11WindowTest, AnXErrorIsLoggedAndTheWindowGoesOn)
{
    // The logger outlives each test, so lines from earlier tests are dropped first.
    WarningLog& log = WarningLog::installed();
    log.lines.clear();
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    // With the parent unmapped the window is not viewable. sync makes the server apply this before
    // the focus request, so that request fails.
    xcb_unmap_window(client->connection(), parent);
    client->sync();
    (*window)->take_keyboard_focus();
    (*window)->resize(310, 200);
    // The resize is sent after the failing focus request, and the server handles one connection's
    // requests in order. Once the new size is visible, the dispatch below can therefore find the
    // error.
    ASSERT_TRUE(pump_until([&] { return client->size_of(window->id()) == std::pair{310, 200}; }));
    (*window)->dispatch(true, window->seen);
    EXPECT_EQ(window->seen.gone, 0);
    // BadMatch is error 8; SetInputFocus is request 42.
    EXPECT_EQ(log.lines, std::vector<std::string>{"vorn::ui::x11: X error 8 on request 42.0 "
                                                  "(resource 0x" +
                                                  hex_id(window->id()) + ")"});

    // With the parent mapped again, a host resize is still reported, so the window keeps working
    // after the error.
    xcb_map_window(client->connection(), parent);
    client->sync();
    client->resize_window(window->id(), 320, 210);
    ASSERT_TRUE(pump_until([&] { return !window->seen.resizes.empty(); }));
    EXPECT_EQ(window->seen.resizes.back(), (std::pair{320, 210}));
}

TEST_F(X11WindowTest, OpeningFailsCleanlyWithoutAServerOrAParent)
{
    // An id created and then destroyed names no window.
    const xcb_window_t destroyed = client->create_window(10, 10);
    client->destroy_window(destroyed);
    const std::string display = std::getenv("DISPLAY");
    struct Case
    {
        const char* name;
        // None unsets DISPLAY.
        std::optional<std::string> display;
        // Wide enough for a value that does not fit in 32 bits, as in the last case's 1 << 40.
        std::uintptr_t parent;
        const char* error_part;
    };
    const Case cases[] = {
        {"no DISPLAY", std::nullopt, parent, "DISPLAY is not set"},
        {"an empty DISPLAY", "", parent, "DISPLAY is not set"},
        {"a DISPLAY that names no display", ":", parent, "Cannot connect"},
        {"a parent that no longer exists", display, destroyed, "does not exist"},
        {"no parent", display, 0, "not an X window id"},
        {"a parent id wider than X's", display, std::uintptr_t{1} << 40, "not an X window id"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DisplayOverride override_display(c.display);
        X11Window::OpenResult opened = X11Window::open(c.parent, 100, 100);
        const std::string* error = std::get_if<std::string>(&opened);
        ASSERT_NE(error, nullptr);
        // Only a fragment of each message is matched, not the whole text.
        EXPECT_NE(error->find(c.error_part), std::string::npos) << *error;
    }
    // No failed open left a child behind in the parent.
    EXPECT_TRUE(client->children(parent).empty());
}

// The host's sizes are reported, the program's are not. A host's size that a later resize of the
// program replaces before the window hears of it is not reported either: the window ends at the
// program's size, which is what the program believes.
TEST_F(X11WindowTest, OnlyTheHostsResizesThatLastAreReported)
{
    using Size = std::pair<int, int>;
    enum class By
    {
        Program,
        Host,
        // The host, and the window hears of it before the next step.
        HostHeard,
    };
    struct Step
    {
        By by;
        Size size;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Size> reported;
    };
    // In "the host, replaced by the program before heard", the 250x150 host resize has not been
    // dispatched when the program asks for 320x240, so nothing is reported.
    const Case cases[] = {
        {"the host", {{By::Host, {250, 150}}}, {{250, 150}}},
        {"the program", {{By::Program, {320, 240}}}, {}},
        {"the program, then the host",
         {{By::Program, {320, 240}}, {By::Host, {250, 150}}},
         {{250, 150}}},
        {"the program twice, then the host",
         {{By::Program, {300, 200}}, {By::Program, {310, 210}}, {By::Host, {100, 100}}},
         {{100, 100}}},
        {"the host, replaced by the program before heard",
         {{By::Host, {250, 150}}, {By::Program, {320, 240}}},
         {}},
        {"the host heard, then the program, then the host",
         {{By::HostHeard, {250, 150}}, {By::Program, {320, 240}}, {By::Host, {260, 160}}},
         {{250, 150}, {260, 160}}},
    };
    // A last resize by the host, after which every earlier event has been dispatched.
    const Size last{111, 77};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so the resizes list starts empty.
        const auto window = open_window(200, 100);
        ASSERT_NE(window, nullptr);
        for (const Step& step : c.steps)
        {
            switch (step.by)
            {
            case By::Program:
                (*window)->resize(step.size.first, step.size.second);
                // Done by the server before the next step's request.
                ASSERT_TRUE(pump_until([&] { return client->size_of(window->id()) == step.size; }));
                break;
            case By::Host:
                client->resize_window(window->id(), step.size.first, step.size.second);
                break;
            case By::HostHeard:
                client->resize_window(window->id(), step.size.first, step.size.second);
                ASSERT_TRUE(pump_until([&] { return !window->seen.resizes.empty(); }));
                break;
            }
        }
        // The server ends at the last step's size, whichever side made it.
        EXPECT_EQ(client->size_of(window->id()), c.steps.back().size);
        // A final host resize to 111x77 marks the end. Once it is reported, every earlier event
        // has been dispatched, so it is popped and the rest is compared with c.reported.
        client->resize_window(window->id(), last.first, last.second);
        ASSERT_TRUE(pump_until(
            [&] { return !window->seen.resizes.empty() && window->seen.resizes.back() == last; }));
        window->seen.resizes.pop_back();
        EXPECT_EQ(window->seen.resizes, c.reported);
    }
}

// A program that cannot handle input now (it is inside a call of its own) still reads the
// connection: the fd goes quiet, nothing is handed over, and the next dispatch hands over what
// was read, in order, before anything newer.
TEST_F(X11WindowTest, EventsQueuedWhileBusyAreHandedOverAtTheNextDispatchInOrder)
{
    const auto window = open_window(200, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    const std::vector<std::pair<int, int>> sizes{{210, 110}, {220, 120}, {230, 130}};
    for (const auto& [width, height] : sizes)
    {
        client->resize_window(window->id(), width, height);
    }
    // sync makes sure the server has sent all three ConfigureNotify events; the poll below only
    // waits for them to arrive.
    client->sync();
    pollfd readable{(*window)->fd(), POLLIN, 0};
    // Bounded: the server has sent the events by now, they only have to arrive.
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);

    Recorder busy;
    (*window)->queue_events(busy);
    // queue_events read the events but handed none to the Recorder.
    EXPECT_TRUE(busy.resizes.empty());
    EXPECT_EQ(busy.gone, 0);
    // The fd no longer being readable shows the pending bytes were read into the window's queue.
    readable.revents = 0;
    EXPECT_EQ(::poll(&readable, 1, 0), 0) << "the fd is still readable";

    // A newer event, which must come after the three queued ones.
    client->resize_window(window->id(), 240, 140);
    client->sync();
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    Recorder later;
    (*window)->dispatch(true, later);
    // The dispatch hands over the three queued sizes first, then the new one.
    EXPECT_EQ(later.resizes,
              (std::vector<std::pair<int, int>>{{210, 110}, {220, 120}, {230, 130}, {240, 140}}));
}

TEST_F(X11WindowTest, SizesAreClampedToWhatXCanMake)
{
    // A width of 0 and a height of -5 become 1x1.
    const auto window = open_window(0, -5);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(client->size_of(window->id()), (std::pair{1, 1}));
    (*window)->resize(40, 100'000);
    // 100000 is clamped to 32767, the largest signed 16-bit value.
    ASSERT_TRUE(pump_until([&] { return client->size_of(window->id()) == std::pair{40, 32767}; }));
}

// Bounding union of every exposed rectangle, so an exposure that arrives in pieces can be compared
// with one rectangle.
Rect exposed_area(const Recorder& seen)
{
    Rect area;
    for (const Rect& part : seen.exposed)
    {
        area = area.united(part);
    }
    return area;
}

TEST_F(X11WindowTest, ExposureReportsTheAreaToPresentAgain)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    const Rect whole{0, 0, 300, 200};
    ASSERT_TRUE(pump_until([&] { return exposed_area(window->seen) == whole; }));

    // A window passes over part of it and goes again.
    window->seen.exposed.clear();
    // A 50x40 window at (10,20) is created and destroyed, so exactly that area is exposed again.
    const xcb_window_t cover = client->create_window(50, 40, 0, 10, 20);
    client->destroy_window(cover);
    const Rect covered{10, 20, 50, 40};
    ASSERT_TRUE(pump_until([&] { return exposed_area(window->seen) == covered; }));
}

} // namespace
} // namespace x11_tests

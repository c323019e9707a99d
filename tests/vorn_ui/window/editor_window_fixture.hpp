#pragma once

#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xtest_input.hpp"
#include "tests/support/x11/xvfb_server.hpp"
#include "tests/vorn_ui/x11/test_loop.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/window/editor_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace x11_tests
{

using vorn::ui::Color;
using vorn::ui::Context;
using vorn::ui::EditorWindow;
using vorn::ui::Event;
using vorn::ui::Point;
using vorn::ui::Rect;
using vorn::ui::Size;
using vorn::ui::StyleProperties;
using vorn::ui::Units;
using vorn::ui::View;
using vorn::ui::WindowOptions;

// 0xRRGGBB, as the test client reads pixels back.
[[nodiscard]] inline Color opaque(std::uint32_t rgb)
{
    return Color::rgba8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                        static_cast<std::uint8_t>(rgb));
}

// What a window event is, in a word.
[[nodiscard]] inline std::string describe(const Event& event)
{
    using namespace vorn::ui;
    const WindowEvent* window = event.as<WindowEvent>();
    if (window == nullptr)
    {
        return "custom";
    }
    return std::visit(
        [](const auto& e) -> std::string
        {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, MousePress>)
            {
                return "press";
            }
            else if constexpr (std::is_same_v<T, MouseDoubleClick>)
            {
                return "double";
            }
            else if constexpr (std::is_same_v<T, MouseTripleClick>)
            {
                return "triple";
            }
            else if constexpr (std::is_same_v<T, MouseRelease>)
            {
                return "release";
            }
            else if constexpr (std::is_same_v<T, MouseMove>)
            {
                return "move";
            }
            else if constexpr (std::is_same_v<T, MouseScroll>)
            {
                return "scroll";
            }
            else if constexpr (std::is_same_v<T, KeyPress>)
            {
                return "key-down";
            }
            else if constexpr (std::is_same_v<T, KeyRelease>)
            {
                return "key-up";
            }
            else if constexpr (std::is_same_v<T, TextInput>)
            {
                return "text:" + e.text;
            }
            else if constexpr (std::is_same_v<T, FocusLost>)
            {
                return "focus-lost";
            }
            else
            {
                static_assert(std::is_same_v<T, GeometryChanged>);
                return "geometry";
            }
        },
        *window);
}

// An event as a view saw it, with the cursor (physical pixels) at that moment.
struct Seen
{
    std::string what;
    Point cursor;

    friend bool operator==(const Seen&, const Seen&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << seen.what << "@" << seen.cursor.x << "," << seen.cursor.y;
}

// A coloured box placed by logical pixels in its parent that keeps the window events reaching
// it, and hands them to `on_event` when set.
class Probe final : public View
{
public:
    using Handler = std::function<void(Context&, Probe&, Event&)>;

    Probe(Rect logical, std::uint32_t rgb) : View("probe")
    {
        edit_style(
            [&](StyleProperties& style)
            {
                style.position_type = vorn::ui::PositionType::SelfDirected;
                style.left = Units::px(logical.x);
                style.top = Units::px(logical.y);
                style.width = Units::px(logical.width);
                style.height = Units::px(logical.height);
                style.background_color = opaque(rgb);
            });
    }

    void event(Context& context, Event& event) override
    {
        seen.push_back({describe(event), context.cursor()});
        if (on_event)
        {
            on_event(context, *this, event);
        }
    }

    // The events of one kind, in order.
    [[nodiscard]] std::vector<Seen> seen_of(const std::string& what) const
    {
        std::vector<Seen> found;
        for (const Seen& one : seen)
        {
            if (one.what == what)
            {
                found.push_back(one);
            }
        }
        return found;
    }
    [[nodiscard]] std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const Seen& one : seen)
        {
            found.push_back(one.what);
        }
        return found;
    }
    // The events other than moves, in order.
    [[nodiscard]] std::vector<std::string> names_but_moves() const
    {
        std::vector<std::string> found;
        for (const Seen& one : seen)
        {
            if (one.what != "move")
            {
                found.push_back(one.what);
            }
        }
        return found;
    }

    std::vector<Seen> seen;
    Handler on_event;
};

// Xvfb, the test's own client with a host window to open editors in, XTest input, and the loop
// that runs the editor windows, pumped by the test.
class EditorWindowTest : public ::testing::Test
{
protected:
    static constexpr int parent_x = 40;
    static constexpr int parent_y = 30;
    static constexpr int parent_width = 900;
    static constexpr int parent_height = 700;
    static constexpr std::uint32_t parent_rgb = 0x203040;
    static constexpr std::uint32_t root_rgb = 0x102030;

    void SetUp() override
    {
        VORN_REQUIRE_XVFB();
        client.emplace();
        ASSERT_TRUE(client->connected());
        parent = client->create_window(parent_width, parent_height, parent_rgb, parent_x, parent_y);
        input.emplace(*client);
    }

    void TearDown() override
    {
        // A test that ends with every window closed leaves the loop as it found it.
        EXPECT_TRUE(loop().watched_fds().empty());
    }

    // One for the process, as a host has one main loop.
    static TestLoop& loop()
    {
        static TestLoop shared;
        return shared;
    }

    // Options for an editor of `logical` size in the host window whose root is root_rgb, whose
    // frames `frames` counts and whose tree `build` adds to.
    [[nodiscard]] WindowOptions options(Size logical, std::function<void(Context&)> build,
                                        int& frames, double user_scale = 1.0)
    {
        WindowOptions made;
        made.parent = parent;
        made.logical_size = logical;
        made.user_scale = user_scale;
        made.default_theme = false;
        made.build = [build = std::move(build)](Context& context)
        {
            context.root().edit_style([](StyleProperties& style)
                                      { style.background_color = opaque(root_rgb); });
            if (build)
            {
                build(context);
            }
        };
        made.idle = [&frames](Context&) { ++frames; };
        made.scheduler = &loop();
        return made;
    }

    // The opened window, or null after failing the test.
    [[nodiscard]] static std::unique_ptr<EditorWindow> open(WindowOptions options)
    {
        auto opened = EditorWindow::open(std::move(options));
        if (const std::string* error = std::get_if<std::string>(&opened))
        {
            ADD_FAILURE() << "open failed: " << *error;
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<EditorWindow>>(opened));
    }

    // The editor's X window: the only child of `in`, or None after failing the test.
    [[nodiscard]] xcb_window_t editor_window_in(xcb_window_t in)
    {
        const std::vector<xcb_window_t> children = client->children(in);
        if (children.size() != 1)
        {
            ADD_FAILURE() << children.size() << " children instead of one";
            return XCB_NONE;
        }
        return children.front();
    }

    // Pumps the loop until `done` holds (bounded; see TestLoop::pump_until).
    [[nodiscard]] static bool pump_until(const std::function<bool()>& done)
    {
        return loop().pump_until(done);
    }

    // Runs `count` passes of the loop (each waits at most 10 ms) expecting nothing in particular:
    // time for what should not happen to show.
    static void idle_passes(int count)
    {
        static_cast<void>(
            loop().pump_until([] { return false; }, count, std::chrono::milliseconds(10)));
    }

    // Pumps until `count` more frames ran.
    [[nodiscard]] static bool pump_frames(const int& frames, int count)
    {
        const int until = frames + count;
        return pump_until([&] { return frames >= until; });
    }

    // Whether every pixel of the area of `window` reads as `rgb`.
    [[nodiscard]] bool shows(xcb_window_t window, Rect area, std::uint32_t rgb)
    {
        const std::vector<std::uint32_t> pixels =
            client->read_pixels(window, static_cast<int>(area.x), static_cast<int>(area.y),
                                static_cast<int>(area.width), static_cast<int>(area.height));
        return !pixels.empty() &&
               std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == rgb; });
    }

    // Pumps until the area of `window` shows `rgb`.
    [[nodiscard]] bool pump_until_shown(xcb_window_t window, Rect area, std::uint32_t rgb)
    {
        return pump_until([&] { return shows(window, area, rgb); });
    }

    std::optional<vorn::testing::x11::TestClient> client;
    std::optional<vorn::testing::x11::XTestInput> input;
    xcb_window_t parent = XCB_NONE;
};

} // namespace x11_tests

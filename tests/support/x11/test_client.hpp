#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::testing::x11
{

// The test's own client of the X server (on DISPLAY): it makes the windows a host would give
// an editor as its parent, and looks at windows as a host could: their children, size and
// pixels, the keyboard focus, and the server's clock. Every call waits until the server has
// handled it. Disconnecting destroys the client's windows.
class TestClient
{
public:
    TestClient();
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    [[nodiscard]] bool connected() const;
    [[nodiscard]] xcb_connection_t* connection() const { return connection_; }
    [[nodiscard]] xcb_window_t root() const { return root_; }

    // A mapped top-level window at (x, y) of the screen, filled with `background` (0xRRGGBB).
    [[nodiscard]] xcb_window_t
    create_window(int width, int height, std::uint32_t background = 0x000000, int x = 0, int y = 0);
    void destroy_window(xcb_window_t window);
    void resize_window(xcb_window_t window, int width, int height);

    [[nodiscard]] std::vector<xcb_window_t> children(xcb_window_t window);
    // None when the window does not exist.
    [[nodiscard]] std::optional<std::pair<int, int>> size_of(xcb_window_t window);
    // The pixels of a rectangle of the window, row by row, as 0xRRGGBB; empty when the server
    // refuses (a rectangle off the screen).
    [[nodiscard]] std::vector<std::uint32_t> read_pixels(xcb_window_t window, int x, int y,
                                                         int width, int height);
    // Paints a rectangle of another client's window with `color` (0xRRGGBB), as any client may:
    // what its owner presents next shows over it, and it stays where the owner presents nothing.
    void fill_rect(xcb_window_t window, int x, int y, int width, int height, std::uint32_t color);
    // Whether the window is mapped and all its ancestors are (false when it does not exist).
    [[nodiscard]] bool viewable(xcb_window_t window);
    // Has the server close the connection of the client that made `window`.
    void kill_owner(xcb_window_t window);

    [[nodiscard]] xcb_window_t input_focus();
    void set_input_focus(xcb_window_t window);

    // The server's clock, which stamps events (milliseconds).
    [[nodiscard]] std::uint32_t server_time();

    // Waits until the server has handled every request sent so far.
    void sync();

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_visualid_t root_visual_ = 0;
    // An unmapped window whose property changes read the server's clock.
    xcb_window_t clock_window_ = XCB_NONE;
};

} // namespace vorn::testing::x11

/*
 * Drives an X server through its own xcb connection, so tests can create, change and inspect
 * windows apart from the code under test. The constructor records the root window and visual and
 * creates an unmapped 1x1 window used only to read the server clock. Each request that changes
 * state ends with sync(), so the server has handled it before the method returns. Queries wait for
 * their reply directly.
 */
#include "test_client.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace vorn::testing::x11
{

namespace
{

// xcb hands out replies and events as malloc'd blocks that the caller must free, so they are held
// with std::free as the deleter.
struct Free
{
    void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

} // namespace

// xcb_connect(nullptr, nullptr) uses the display named by DISPLAY. On failure it still returns a
// connection object in an error state, which the destructor disconnects, but root_, root_visual_
// and the clock window stay unset, so callers check connected() first.
TestClient::TestClient() : connection_(xcb_connect(nullptr, nullptr))
{
    if (!connected())
    {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    root_visual_ = screen->root_visual;

    clock_window_ = xcb_generate_id(connection_);
    // server_time waits for property-change events on the clock window.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clock_window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root_visual_, XCB_CW_EVENT_MASK, &events);
    sync();
}

TestClient::~TestClient()
{
    xcb_disconnect(connection_);
}

bool TestClient::connected() const
{
    return xcb_connection_has_error(connection_) == 0;
}

xcb_window_t TestClient::create_window(int width, int height, std::uint32_t background, int x,
                                       int y)
{
    const xcb_window_t window = xcb_generate_id(connection_);
    // No window manager runs under Xvfb: the window appears where it is put.
    const std::uint32_t values[] = {background, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root_visual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    sync();
    return window;
}

void TestClient::destroy_window(xcb_window_t window)
{
    xcb_destroy_window(connection_, window);
    sync();
}

void TestClient::resize_window(xcb_window_t window, int width, int height)
{
    const std::uint32_t values[] = {static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    sync();
}

// Returns the direct children in stacking order, bottom first, or an empty vector when the query
// fails, such as for a destroyed window.
std::vector<xcb_window_t> TestClient::children(xcb_window_t window)
{
    const Owned<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (reply == nullptr)
    {
        return {};
    }
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return {first, first + xcb_query_tree_children_length(reply.get())};
}

// Gives nullopt when the query fails; otherwise the width and height, which exclude the border.
std::optional<std::pair<int, int>> TestClient::size_of(xcb_window_t window)
{
    const Owned<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (reply == nullptr)
    {
        return std::nullopt;
    }
    return std::pair<int, int>{reply->width, reply->height};
}

// ~0U asks for all planes. The reply must hold 4 bytes per pixel, so a 2 by 3 area needs 24 bytes,
// and a shorter reply or a failed request gives an empty vector.
std::vector<std::uint32_t> TestClient::read_pixels(xcb_window_t window, int x, int y, int width,
                                                   int height)
{
    const Owned<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0U),
        nullptr));
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (reply == nullptr ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
    {
        return {};
    }
    // Depth 24 in 32-bit pixels, least significant byte first; the top byte is padding.
    std::vector<std::uint32_t> pixels(count);
    std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), count * 4);
    for (std::uint32_t& pixel : pixels)
    {
        pixel &= 0xffffff;
    }
    return pixels;
}

void TestClient::fill_rect(xcb_window_t window, int x, int y, int width, int height,
                           std::uint32_t color)
{
    // A graphics context is made for this one fill and freed right after.
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &color);
    const xcb_rectangle_t area{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                               static_cast<std::uint16_t>(width),
                               static_cast<std::uint16_t>(height)};
    xcb_poly_fill_rectangle(connection_, window, gc, 1, &area);
    xcb_free_gc(connection_, gc);
    sync();
}

// Viewable in the server's sense means the window and all its ancestors are mapped; a failed query
// counts as not viewable.
bool TestClient::viewable(xcb_window_t window)
{
    const Owned<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Makes the server close the connection of the client that created the window, which destroys that
// client's windows.
void TestClient::kill_owner(xcb_window_t window)
{
    xcb_kill_client(connection_, window);
    sync();
}

xcb_window_t TestClient::input_focus()
{
    const Owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // XCB_NONE when the query fails.
    return reply != nullptr ? reply->focus : XCB_NONE;
}

void TestClient::set_input_focus(xcb_window_t window)
{
    // Focus reverts to the pointer root if the window goes away.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

std::uint32_t TestClient::server_time()
{
    // The usual way to read the server's clock: a property change is stamped with it.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, nullptr);
    // Appending zero bytes changes no data yet still produces a PropertyNotify; the flush sends
    // the request before the wait.
    xcb_flush(connection_);
    while (true)
    {
        // Other events that arrive meanwhile are freed and dropped, and a broken connection gives
        // 0.
        const Owned<xcb_generic_event_t> event(xcb_wait_for_event(connection_));
        if (event == nullptr)
        {
            return 0;
        }
        // The mask clears the high bit that marks events sent by other clients.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        {
            return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
        }
    }
}

// Works as a barrier: the reply to this request comes only after the server has handled every
// earlier request on the connection, and the reply itself is discarded.
void TestClient::sync()
{
    const Owned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace vorn::testing::x11

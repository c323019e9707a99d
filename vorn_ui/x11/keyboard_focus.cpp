/*
 * Queries the server's input focus, remembers it and moves the focus to the window in take, then
 * in restore hands it back only if the window still holds it. None and PointerRoot go back as they
 * were; a real window goes back only while it is viewable. Every focus change is flushed at once,
 * so it reaches the server without waiting for other traffic.
 */
#include "vorn_ui/x11/keyboard_focus.hpp"

#include "vorn_ui/x11/xcb_owned.hpp"

namespace vorn::ui::x11
{

namespace
{

std::optional<xcb_window_t> current_focus(xcb_connection_t* connection)
{
    // A blocking round trip; a failed request gives a null reply, and so no focus.
    const XcbOwned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (reply == nullptr)
    {
        return std::nullopt;
    }
    return reply->focus;
}

bool viewable(xcb_connection_t* connection, xcb_window_t window)
{
    const XcbOwned<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    // A window that no longer exists gives a null reply and counts as not viewable, because X
    // refuses the focus for an unviewable window.
    return reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

KeyboardFocus::KeyboardFocus(xcb_connection_t* connection, xcb_window_t window)
    : connection_(connection), window_(window)
{
}

void KeyboardFocus::take()
{
    const std::optional<xcb_window_t> focus = current_focus(connection_);
    if (!focus)
    {
        return;
    }
    // A second take while the window already has the focus keeps the earlier focus, so restore
    // never gives the focus back to the window itself.
    if (*focus != window_)
    {
        previous_ = *focus;
    }
    // When the window goes away while it has the focus, the server gives it to the parent.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void KeyboardFocus::restore()
{
    if (!previous_)
    {
        return;
    }
    const xcb_window_t previous = *previous_;
    // Cleared before the checks, so a restore that gives nothing back still forgets the focus, and
    // a second call does nothing.
    previous_.reset();
    if (current_focus(connection_) != window_)
    {
        return;
    }
    // None and PointerRoot are not windows, so they need no viewable check.
    if (previous == XCB_NONE || previous == XCB_INPUT_FOCUS_POINTER_ROOT)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, previous, XCB_CURRENT_TIME);
    }
    else if (viewable(connection_, previous))
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, previous, XCB_CURRENT_TIME);
    }
    xcb_flush(connection_);
}

} // namespace vorn::ui::x11

#pragma once

#include <xcb/xcb.h>

#include <optional>

namespace vorn::ui::x11
{

// Lends one window the X keyboard focus while a text field edits, then gives it back to the
// window that had it, so that the host's keyboard shortcuts work again. Main thread only.
class KeyboardFocus
{
public:
    KeyboardFocus(xcb_connection_t* connection, xcb_window_t window);

    // Remembers where the focus is (unless the window has it already) and gives it to the window.
    void take();
    // Gives the focus back to the window remembered by `take`, when the window still has it (the
    // user may have moved it on since) and the remembered one still exists and is viewable.
    void restore();

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    // The focus before `take`: a window, or None or PointerRoot.
    std::optional<xcb_window_t> previous_;
};

} // namespace vorn::ui::x11

#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/events/raw_input.hpp"
#include "vorn_ui/x11/xcb_owned.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::ui::render
{
class Image;
}

namespace vorn::ui::x11
{

class InputTranslator;
class KeyboardFocus;
class Presenter;

// The editor's window: a child of the host's X11 window, on a connection of its own. It shows
// the images it is given and reports input, exposure, the host's resizes and its own end through
// `dispatch`. The caller watches `fd` (and drains what xcb queued on every frame) and calls
// `dispatch`. X errors are logged, never fatal. Main thread only. Destruction frees every X
// resource and closes the connection.
class X11Window
{
public:
    // What `dispatch` reports. The callbacks must not destroy the window.
    class Callbacks
    {
    public:
        virtual ~Callbacks() = default;
        virtual void on_input(const RawInput& input) = 0;
        // Part of the window (physical pixels) lost its content: present it again.
        virtual void on_expose(Rect area) = 0;
        // The host resized the window (physical pixels); sizes the window was given by `resize`
        // are not reported.
        virtual void on_resized(int width, int height) = 0;
        // The window or its parent was destroyed, or the X connection broke. Reported once;
        // afterwards nothing is drawn or sent any more, and the window should be closed.
        virtual void on_gone() = 0;
    };

    enum class Presentation : std::uint8_t
    {
        // Through MIT-SHM when the server offers and accepts it, else PutImage.
        SharedMemory,
        // Always with PutImage requests.
        PutImage,
    };

    // The window, or why there is none (no DISPLAY, no connection, no such parent, a screen
    // that is not 24-bit true colour). A failure leaves nothing behind.
    using OpenResult = std::variant<std::unique_ptr<X11Window>, std::string>;

    // Opens a mapped child window of `parent` (an X window id), `width` by `height` physical
    // pixels (clamped to 1..32767, what X can make). Whatever the window's size, images are
    // presented into its first render::max_frame_side pixels a side only.
    [[nodiscard]] static OpenResult open(std::uintptr_t parent, int width, int height,
                                         Presentation presentation = Presentation::SharedMemory);

    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // The X connection's file descriptor: readable when events arrived.
    [[nodiscard]] int fd() const;
    [[nodiscard]] std::uint32_t window_id() const { return window_; }
    // How presenting works now: SharedMemory only while the server accepts the segment.
    [[nodiscard]] Presentation presentation() const;

    // Hands every waiting event to `callbacks`: first those `queue_events` kept, then the new
    // ones. With `read_socket` false only the events that xcb already read from the socket are
    // taken (for frames without a readable fd).
    void dispatch(bool read_socket, Callbacks& callbacks);
    // Reads every event waiting on the connection into the window's own queue, for the next
    // `dispatch`, without handing it over: for a caller that cannot handle input now, so that
    // the fd stops being readable all the same (a host running its loop until nothing is pending
    // would otherwise never get there). Only a broken connection is reported at once (on_gone).
    void queue_events(Callbacks& callbacks);

    // Maps or unmaps the window (a host may also map it itself).
    void set_mapped(bool mapped);

    // Gives the window a new size (physical pixels, clamped as in `open`).
    void resize(int width, int height);

    // Shows `area` of a 32-bit BGRX image (cairo's RGB24) of `width` by `height` pixels, `stride`
    // bytes per row, at the same place in the window.
    void present(const std::uint8_t* pixels, int stride, int width, int height, Rect area);

    // Fills `area` (physical pixels) of the window with `rgb` (0x00RRGGBB), for what lies beyond
    // the images the program presents.
    void fill(Rect area, std::uint32_t rgb);

    // To be called before drawing into the image that will be presented: through shared memory,
    // makes it the shared segment itself (same pixels), so that presenting copies nothing, and
    // waits until the server has read the last frame out of it.
    void share_image(render::Image& image);

    // Gives the window the X keyboard focus, remembering the window that had it.
    void take_keyboard_focus();
    // Gives the focus back to that window, when it still exists and the focus is still ours.
    void restore_keyboard_focus();

private:
    X11Window() = default;

    [[nodiscard]] std::string create(std::uintptr_t parent, int width, int height,
                                     Presentation presentation);
    void handle(const xcb_generic_event_t& event, Callbacks& callbacks);
    void handle_configure(const xcb_generic_event_t& event, Callbacks& callbacks);
    void report_gone(Callbacks& callbacks);

    XcbConnection connection_;
    xcb_window_t parent_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
    std::unique_ptr<InputTranslator> input_;
    std::unique_ptr<Presenter> presenter_;
    std::unique_ptr<KeyboardFocus> focus_;
    // Read by `queue_events`, not handled yet.
    std::deque<XcbOwned<xcb_generic_event_t>> queued_;
    bool gone_ = false;
    struct AskedSize
    {
        // The ConfigureWindow request's sequence number, which its ConfigureNotify carries.
        std::uint32_t sequence = 0;
        std::pair<int, int> size;
    };

    // The size last asked for or last reported, and the sizes asked for whose ConfigureNotify
    // has not come yet.
    std::pair<int, int> size_;
    std::vector<AskedSize> asked_sizes_;
};

} // namespace vorn::ui::x11

#include "vorn_ui/x11/x11_window.hpp"

#include "vorn_log/logger.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/input_translator.hpp"
#include "vorn_ui/x11/keyboard_focus.hpp"
#include "vorn_ui/x11/presenter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vorn::ui::x11
{

namespace
{

constexpr const char* log_target = "vorn::ui::x11";

// Window sides are 16-bit in the protocol, and positions inside a window signed 16-bit.
constexpr int max_window_side = 32767;

// _XEMBED_INFO: protocol version 0, flags XEMBED_MAPPED (the embedder may map the window).
constexpr std::uint32_t xembed_info[] = {0, 1};

constexpr std::uint32_t window_events =
    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
    XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
    XCB_EVENT_MASK_FOCUS_CHANGE;

// 24 bits of colour in 32-bit pixels, blue in the lowest byte: cairo's RGB24 as it lies in memory.
constexpr std::uint32_t red_mask = 0xff0000;
constexpr std::uint32_t green_mask = 0x00ff00;
constexpr std::uint32_t blue_mask = 0x0000ff;
constexpr std::uint8_t bits_per_pixel = 32;

std::string hex(std::uintptr_t id)
{
    char digits[2 * sizeof id];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), id, 16).ptr;
    return "0x" + std::string(std::begin(digits), end);
}

int window_side(int pixels)
{
    return std::clamp(pixels, 1, max_window_side);
}

// What of a window side the program's images cover; the window system fills the rest.
int presented_side(int pixels)
{
    return std::min(pixels, render::max_frame_side);
}

const xcb_screen_t* screen_with_root(const xcb_setup_t* setup, xcb_window_t root)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen))
    {
        if (screen.data->root == root)
        {
            return screen.data;
        }
    }
    return nullptr;
}

// Whether cairo's RGB24 pixels can go to windows of the screen's root visual unchanged.
bool takes_rgb24(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    {
        return false;
    }
    bool pixels_fit = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format))
    {
        if (format.data->depth == screen.root_depth)
        {
            pixels_fit = format.data->bits_per_pixel == bits_per_pixel;
        }
    }
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); pixels_fit && depth.rem != 0;
         xcb_depth_next(&depth))
    {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
             xcb_visualtype_next(&visual))
        {
            if (visual.data->visual_id == screen.root_visual)
            {
                return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visual.data->red_mask == red_mask && visual.data->green_mask == green_mask &&
                       visual.data->blue_mask == blue_mask;
            }
        }
    }
    return false;
}

void log_x_error(const xcb_generic_error_t& error)
{
    VORN_LOG_WARN(log_target, "X error " + std::to_string(error.error_code) + " on request " +
                                  std::to_string(error.major_code) + "." +
                                  std::to_string(error.minor_code) + " (resource " +
                                  hex(error.resource_id) + ")");
}

template <typename T>
const T& event_as(const xcb_generic_event_t& event)
{
    // xcb's event records all start like the generic one and fit in the 32 bytes it allocates.
    return *reinterpret_cast<const T*>(&event);
}

} // namespace

X11Window::OpenResult X11Window::open(std::uintptr_t parent, int width, int height,
                                      Presentation presentation)
{
    std::unique_ptr<X11Window> window(new X11Window());
    std::string error =
        window->create(parent, window_side(width), window_side(height), presentation);
    if (!error.empty())
    {
        // Destroying the half-made window frees what was made.
        return error;
    }
    return window;
}

X11Window::~X11Window()
{
    if (connection_ == nullptr)
    {
        return;
    }
    xcb_connection_t* connection = connection_.get();
    presenter_.reset();
    if (window_ != XCB_NONE && !gone_)
    {
        xcb_destroy_window(connection, window_);
    }
    // Waits until the server has handled it all: a host may list or destroy its window next.
    const XcbOwned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::string X11Window::create(std::uintptr_t parent, int width, int height,
                              Presentation presentation)
{
    if (parent == XCB_NONE || parent > std::numeric_limits<xcb_window_t>::max())
    {
        return hex(parent) + " is not an X window id";
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        return "No X display: DISPLAY is not set";
    }
    connection_.reset(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = connection_.get();
    if (xcb_connection_has_error(connection) != 0)
    {
        return std::string("Cannot connect to the X display \"") + display + "\"";
    }

    const auto parent_id = static_cast<xcb_window_t>(parent);
    const XcbOwned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, parent_id), nullptr));
    if (geometry == nullptr)
    {
        return "The parent window " + hex(parent) + " does not exist";
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = screen_with_root(setup, geometry->root);
    if (screen == nullptr || !takes_rgb24(setup, *screen))
    {
        return "The X screen of window " + hex(parent) +
               " has no 24-bit true-colour visual in 32-bit pixels";
    }

    // Some hosts read _XEMBED_INFO as soon as the child appears and give up without it, so the
    // property follows the creation in the same batch of requests.
    constexpr std::string_view xembed_info_name = "_XEMBED_INFO";
    const XcbOwned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(xembed_info_name.size()),
                        xembed_info_name.data()),
        nullptr));
    if (atom == nullptr)
    {
        return "Lost the X connection while opening the window";
    }

    // The root's depth, visual and colormap, named explicitly: a parent of another depth (an
    // ARGB host window) would otherwise make creating the window fail.
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t attributes[] = {XCB_BACK_PIXMAP_NONE, 0, window_events,
                                        screen->default_colormap};
    const xcb_void_cookie_t create = xcb_create_window_checked(
        connection, screen->root_depth, window, parent_id, 0, 0, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, attributes);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, atom->atom, 32,
                        std::size(xembed_info), xembed_info);
    const XcbOwned<xcb_generic_error_t> create_error(xcb_request_check(connection, create));
    if (create_error != nullptr)
    {
        return "Cannot create a child window of " + hex(parent) + " (X error " +
               std::to_string(create_error->error_code) + ")";
    }
    window_ = window;
    parent_ = parent_id;
    size_ = {width, height};

    // The parent's destruction (which takes the window with it) is reported as the window's end.
    const std::uint32_t parent_events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, parent_, XCB_CW_EVENT_MASK, &parent_events);

    input_ = InputTranslator::create(connection);
    if (input_ == nullptr)
    {
        return "The X server offers no XKB keymap";
    }
    presenter_ = std::make_unique<Presenter>(connection, window_, screen->root_depth,
                                             presented_side(width), presented_side(height),
                                             presentation == Presentation::SharedMemory);
    focus_ = std::make_unique<KeyboardFocus>(connection, window_);

    xcb_map_window(connection, window_);
    xcb_flush(connection);
    if (xcb_connection_has_error(connection) != 0)
    {
        return "Lost the X connection while opening the window";
    }
    return {};
}

int X11Window::fd() const
{
    return xcb_get_file_descriptor(connection_.get());
}

X11Window::Presentation X11Window::presentation() const
{
    return presenter_->uses_shm() ? Presentation::SharedMemory : Presentation::PutImage;
}

void X11Window::dispatch(bool read_socket, Callbacks& callbacks)
{
    // One at a time off the front: a callback may queue more behind them.
    while (!queued_.empty())
    {
        const XcbOwned<xcb_generic_event_t> event = std::move(queued_.front());
        queued_.pop_front();
        handle(*event, callbacks);
    }
    xcb_connection_t* connection = connection_.get();
    while (true)
    {
        const XcbOwned<xcb_generic_event_t> event(
            read_socket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection));
        if (event == nullptr)
        {
            break;
        }
        handle(*event, callbacks);
    }
    if (!gone_ && xcb_connection_has_error(connection) != 0)
    {
        VORN_LOG_WARN(log_target, "The connection to the X server broke");
        report_gone(callbacks);
    }
}

void X11Window::queue_events(Callbacks& callbacks)
{
    xcb_connection_t* connection = connection_.get();
    while (XcbOwned<xcb_generic_event_t> event{xcb_poll_for_event(connection)})
    {
        queued_.push_back(std::move(event));
    }
    // A broken connection's fd stays readable for good: its end cannot wait for the next
    // dispatch.
    if (!gone_ && xcb_connection_has_error(connection) != 0)
    {
        VORN_LOG_WARN(log_target, "The connection to the X server broke");
        report_gone(callbacks);
    }
}

void X11Window::set_mapped(bool mapped)
{
    if (gone_)
    {
        return;
    }
    if (mapped)
    {
        xcb_map_window(connection_.get(), window_);
    }
    else
    {
        xcb_unmap_window(connection_.get(), window_);
    }
    xcb_flush(connection_.get());
}

void X11Window::resize(int width, int height)
{
    const std::pair size{window_side(width), window_side(height)};
    if (gone_ || size == size_)
    {
        return;
    }
    size_ = size;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(size.first),
                                    static_cast<std::uint32_t>(size.second)};
    const xcb_void_cookie_t request = xcb_configure_window(
        connection_.get(), window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    asked_sizes_.push_back({request.sequence, size});
    presenter_->resize(presented_side(size.first), presented_side(size.second));
    xcb_flush(connection_.get());
}

void X11Window::present(const std::uint8_t* pixels, int stride, int width, int height, Rect area)
{
    if (!gone_)
    {
        presenter_->present(pixels, stride, width, height, area);
    }
}

void X11Window::fill(Rect area, std::uint32_t rgb)
{
    const Rect inside = area.intersection(
        {0.0f, 0.0f, static_cast<float>(size_.first), static_cast<float>(size_.second)});
    if (gone_ || inside.empty())
    {
        return;
    }
    // Whole pixels that the area touches.
    const auto left = static_cast<int>(std::floor(inside.x));
    const auto top = static_cast<int>(std::floor(inside.y));
    presenter_->fill(left, top, static_cast<int>(std::ceil(inside.right())) - left,
                     static_cast<int>(std::ceil(inside.bottom())) - top, rgb);
}

void X11Window::share_image(render::Image& image)
{
    if (!gone_)
    {
        presenter_->share_image(image);
    }
}

void X11Window::take_keyboard_focus()
{
    if (!gone_)
    {
        focus_->take();
    }
}

void X11Window::restore_keyboard_focus()
{
    if (!gone_)
    {
        focus_->restore();
    }
}

void X11Window::handle(const xcb_generic_event_t& event, Callbacks& callbacks)
{
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == 0)
    {
        log_x_error(event_as<xcb_generic_error_t>(event));
        return;
    }
    if (gone_ || presenter_->take_event(event))
    {
        return;
    }
    switch (type)
    {
    case XCB_EXPOSE:
    {
        const auto& expose = event_as<xcb_expose_event_t>(event);
        if (expose.window == window_)
        {
            callbacks.on_expose(Rect{static_cast<float>(expose.x), static_cast<float>(expose.y),
                                     static_cast<float>(expose.width),
                                     static_cast<float>(expose.height)});
        }
        return;
    }
    case XCB_CONFIGURE_NOTIFY:
    {
        const auto& configure = event_as<xcb_configure_notify_event_t>(event);
        if (configure.window == window_)
        {
            handle_configure(event, callbacks);
        }
        return;
    }
    case XCB_DESTROY_NOTIFY:
    {
        const auto& destroy = event_as<xcb_destroy_notify_event_t>(event);
        if (destroy.window == window_ || destroy.window == parent_)
        {
            report_gone(callbacks);
        }
        return;
    }
    default:
        if (const std::optional<RawInput> input = input_->translate(event))
        {
            callbacks.on_input(*input);
        }
        return;
    }
}

void X11Window::handle_configure(const xcb_generic_event_t& event, Callbacks& callbacks)
{
    // An event carries the sequence number of the last request of ours that the server had
    // handled when it made the event: our own resize's event carries that request's number.
    const std::uint32_t handled = event.full_sequence;
    const auto& configure = event_as<xcb_configure_notify_event_t>(event);
    const std::pair<int, int> size{configure.width, configure.height};
    const bool ours = std::any_of(asked_sizes_.begin(), asked_sizes_.end(),
                                  [&](const AskedSize& asked)
                                  { return asked.sequence == handled && asked.size == size; });
    std::erase_if(asked_sizes_, [&](const AskedSize& asked) { return asked.sequence <= handled; });
    // A host's size that a resize of ours, still on its way, replaces is not reported either:
    // the window ends at our size, and the program keeps believing so.
    if (ours || size == size_ || !asked_sizes_.empty())
    {
        return;
    }
    size_ = size;
    presenter_->resize(presented_side(size.first), presented_side(size.second));
    callbacks.on_resized(size.first, size.second);
}

void X11Window::report_gone(Callbacks& callbacks)
{
    gone_ = true;
    callbacks.on_gone();
}

} // namespace vorn::ui::x11

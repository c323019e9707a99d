#include "vorn_ui/x11/input_translator.hpp"

#include "vorn_log/logger.hpp"

// xcb's XKB header names two fields `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui::x11
{

namespace
{

constexpr const char* log_target = "vorn::ui::x11";

// The group (keyboard layout) index sits in bits 13 and 14 of the state of core events sent to
// clients that use XKB.
constexpr unsigned group_shift = 13;
constexpr unsigned group_mask = 0x3;
// The eight real modifiers (Shift, Lock, Control, Mod1 to Mod5) are the low byte of the state;
// xkbcommon gives them the same indices 0 to 7 in every keymap.
constexpr unsigned real_modifiers_mask = 0xff;

Modifiers modifiers_from_state(std::uint16_t state)
{
    return Modifiers{
        .shift = (state & XCB_MOD_MASK_SHIFT) != 0,
        .control = (state & XCB_MOD_MASK_CONTROL) != 0,
        // Alt is Mod1 on every common keymap.
        .alt = (state & XCB_MOD_MASK_1) != 0,
    };
}

// X's core button numbers: 1 to 3 are the mouse's; 4 and 5 are the wheel turned one line up and
// down, 6 and 7 one line left and right. Higher ones (side buttons) mean nothing to the toolkit.
std::optional<PointerButton> pointer_button(std::uint8_t x_button)
{
    switch (x_button)
    {
    case 1:
        return MouseButton::Left;
    case 2:
        return MouseButton::Middle;
    case 3:
        return MouseButton::Right;
    case 4:
        return MouseScroll{0.0f, 1.0f};
    case 5:
        return MouseScroll{0.0f, -1.0f};
    case 6:
        return MouseScroll{-1.0f, 0.0f};
    case 7:
        return MouseScroll{1.0f, 0.0f};
    default:
        return std::nullopt;
    }
}

Key key_from_keysym(xkb_keysym_t keysym)
{
    switch (keysym)
    {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return Key::Shift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return Key::Control;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
        return Key::Alt;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter:
        return Key::Enter;
    case XKB_KEY_Escape:
        return Key::Escape;
    case XKB_KEY_BackSpace:
        return Key::Backspace;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete:
        return Key::Delete;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return Key::Left;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return Key::Right;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return Key::Home;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return Key::End;
    case XKB_KEY_a:
    case XKB_KEY_A:
        return Key::A;
    default:
        return Key::Other;
    }
}

// Keys such as Enter, Tab, Backspace and Escape, and any key with Control held, "type" control
// characters; none of them is text for a text field.
bool is_typed_text(std::string_view text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(),
                                         [](char c)
                                         {
                                             const auto byte = static_cast<unsigned char>(c);
                                             return byte < 0x20 || byte == 0x7f;
                                         });
}

template <typename T>
const T& event_as(const xcb_generic_event_t& event)
{
    // xcb's event records all start like the generic one and fit in the 32 bytes it allocates.
    return *reinterpret_cast<const T*>(&event);
}

} // namespace

void InputTranslator::XkbUnref::operator()(xkb_context* context) const
{
    xkb_context_unref(context);
}

void InputTranslator::XkbUnref::operator()(xkb_keymap* keymap) const
{
    xkb_keymap_unref(keymap);
}

void InputTranslator::XkbUnref::operator()(xkb_state* state) const
{
    xkb_state_unref(state);
}

std::unique_ptr<InputTranslator> InputTranslator::create(xcb_connection_t* connection)
{
    std::uint8_t first_event = 0;
    if (xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &first_event, nullptr) != 1)
    {
        return nullptr;
    }
    const std::int32_t device_id = xkb_x11_get_core_keyboard_device_id(connection);
    if (device_id < 0)
    {
        return nullptr;
    }
    std::unique_ptr<InputTranslator> translator(
        new InputTranslator(connection, device_id, first_event));
    // The keymap comes from the server, so no include path or environment is read.
    translator->context_.reset(xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (translator->context_ == nullptr || !translator->load_keymap())
    {
        return nullptr;
    }
    translator->watch_keyboard_changes();
    return translator;
}

InputTranslator::InputTranslator(xcb_connection_t* connection, std::int32_t device_id,
                                 std::uint8_t xkb_first_event)
    : connection_(connection), device_id_(device_id), xkb_first_event_(xkb_first_event)
{
}

InputTranslator::~InputTranslator() = default;

std::optional<RawInput> InputTranslator::translate(const xcb_generic_event_t& event)
{
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == xkb_first_event_)
    {
        take_xkb_event(event);
        return std::nullopt;
    }
    switch (type)
    {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    {
        const auto& button = event_as<xcb_button_press_event_t>(event);
        const std::optional<PointerButton> decoded = pointer_button(button.detail);
        if (!decoded)
        {
            return std::nullopt;
        }
        return PointerButtonInput{
            .pressed = type == XCB_BUTTON_PRESS,
            .button = *decoded,
            .x = static_cast<float>(button.event_x),
            .y = static_cast<float>(button.event_y),
            .time_ms = button.time,
            .modifiers = modifiers_from_state(button.state),
        };
    }
    case XCB_MOTION_NOTIFY:
    {
        const auto& motion = event_as<xcb_motion_notify_event_t>(event);
        return PointerMotionInput{static_cast<float>(motion.event_x),
                                  static_cast<float>(motion.event_y),
                                  modifiers_from_state(motion.state)};
    }
    case XCB_ENTER_NOTIFY:
    {
        // The pointer may enter and stay still: its position then counts as a move, so that
        // what lies under it shows its hover.
        const auto& enter = event_as<xcb_enter_notify_event_t>(event);
        return PointerMotionInput{static_cast<float>(enter.event_x),
                                  static_cast<float>(enter.event_y),
                                  modifiers_from_state(enter.state)};
    }
    case XCB_LEAVE_NOTIFY:
        return PointerLeaveInput{};
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        return translate_key(event_as<xcb_key_press_event_t>(event), type == XCB_KEY_PRESS);
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
    {
        const auto& focus = event_as<xcb_focus_in_event_t>(event);
        return translate_focus(focus.detail, focus.mode, type == XCB_FOCUS_IN);
    }
    default:
        return std::nullopt;
    }
}

bool InputTranslator::load_keymap()
{
    std::unique_ptr<xkb_keymap, XkbUnref> keymap(xkb_x11_keymap_new_from_device(
        context_.get(), connection_, device_id_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap == nullptr)
    {
        return false;
    }
    std::unique_ptr<xkb_state, XkbUnref> state(xkb_state_new(keymap.get()));
    if (state == nullptr)
    {
        return false;
    }
    keymap_ = std::move(keymap);
    state_ = std::move(state);
    return true;
}

void InputTranslator::watch_keyboard_changes()
{
    constexpr std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t map_parts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(connection_, static_cast<xcb_xkb_device_spec_t>(device_id_), events,
                              0, 0, map_parts, map_parts, &details);
}

KeyInput InputTranslator::translate_key(const xcb_key_press_event_t& event, bool pressed)
{
    // The state the event carries is the one in force when the key went down, so the keysym
    // and text follow the modifiers and layout of that moment, whatever came between.
    xkb_state_update_mask(state_.get(), event.state & real_modifiers_mask, 0, 0, 0, 0,
                          (static_cast<unsigned>(event.state) >> group_shift) & group_mask);
    const xkb_keycode_t keycode = event.detail;
    KeyInput input{
        .pressed = pressed,
        .key = key_from_keysym(xkb_state_key_get_one_sym(state_.get(), keycode)),
        .text = {},
        .modifiers = modifiers_from_state(event.state),
    };
    if (pressed)
    {
        const int length = xkb_state_key_get_utf8(state_.get(), keycode, nullptr, 0);
        if (length > 0)
        {
            std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
            xkb_state_key_get_utf8(state_.get(), keycode, buffer.data(), buffer.size());
            const std::string_view text(buffer.data(), static_cast<std::size_t>(length));
            if (is_typed_text(text))
            {
                input.text = text;
            }
        }
    }
    return input;
}

std::optional<RawInput> InputTranslator::translate_focus(std::uint8_t detail, std::uint8_t mode,
                                                         bool focused)
{
    // Focus that follows the pointer across the root, and a grab's temporary focus (a window
    // manager's or host's key binding), are not the window's own focus.
    if (detail == XCB_NOTIFY_DETAIL_POINTER || detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
        detail == XCB_NOTIFY_DETAIL_NONE || mode == XCB_NOTIFY_MODE_GRAB ||
        mode == XCB_NOTIFY_MODE_UNGRAB)
    {
        return std::nullopt;
    }
    if (focused_ == focused)
    {
        return std::nullopt;
    }
    focused_ = focused;
    return FocusInput{focused};
}

void InputTranslator::take_xkb_event(const xcb_generic_event_t& event)
{
    // Every XKB event starts with the same fields; the second byte names its kind.
    const auto& any = event_as<xcb_xkb_map_notify_event_t>(event);
    if (any.deviceID != device_id_)
    {
        return;
    }
    if (any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY)
    {
        const auto& keyboard = event_as<xcb_xkb_new_keyboard_notify_event_t>(event);
        if ((keyboard.changed & XCB_XKB_NKN_DETAIL_KEYCODES) == 0)
        {
            return;
        }
    }
    else if (any.xkbType != XCB_XKB_MAP_NOTIFY)
    {
        return;
    }
    if (!load_keymap())
    {
        VORN_LOG_WARN(log_target,
                      "The keyboard's new keymap could not be read; keeping the old one");
    }
}

} // namespace vorn::ui::x11

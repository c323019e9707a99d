#pragma once

#include "vorn_ui/events/raw_input.hpp"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::ui::x11
{

// Turns the input events of one X window into RawInput: pointer buttons (X's button numbers
// decoded into mouse buttons and wheel lines) and motion with the server's positions, modifier
// state and timestamps, keys through xkbcommon with the keymap of the connection's
// core keyboard (reloaded when the keyboard's map changes), and keyboard focus changes. Main
// thread only.
class InputTranslator
{
public:
    // Null when the server offers no usable XKB extension or keymap.
    [[nodiscard]] static std::unique_ptr<InputTranslator> create(xcb_connection_t* connection);

    ~InputTranslator();
    InputTranslator(const InputTranslator&) = delete;
    InputTranslator& operator=(const InputTranslator&) = delete;

    // The input that `event`, one of the window's own events, carries; none for events that
    // carry none. An XKB notification that the keyboard's map changed reloads the keymap.
    [[nodiscard]] std::optional<RawInput> translate(const xcb_generic_event_t& event);

private:
    struct XkbUnref
    {
        void operator()(xkb_context* context) const;
        void operator()(xkb_keymap* keymap) const;
        void operator()(xkb_state* state) const;
    };

    InputTranslator(xcb_connection_t* connection, std::int32_t device_id,
                    std::uint8_t xkb_first_event);

    [[nodiscard]] bool load_keymap();
    void watch_keyboard_changes();
    [[nodiscard]] KeyInput translate_key(const xcb_key_press_event_t& event, bool pressed);
    [[nodiscard]] std::optional<RawInput> translate_focus(std::uint8_t detail, std::uint8_t mode,
                                                          bool focused);
    void take_xkb_event(const xcb_generic_event_t& event);

    xcb_connection_t* connection_;
    std::int32_t device_id_;
    std::uint8_t xkb_first_event_;
    std::unique_ptr<xkb_context, XkbUnref> context_;
    std::unique_ptr<xkb_keymap, XkbUnref> keymap_;
    std::unique_ptr<xkb_state, XkbUnref> state_;
    // Whether the window has the keyboard focus, as last reported; none before the first report.
    std::optional<bool> focused_;
};

} // namespace vorn::ui::x11

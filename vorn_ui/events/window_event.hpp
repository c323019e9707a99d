#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/events/event.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace vorn::ui
{

enum class MouseButton : std::uint8_t
{
    Left,
    Right,
    Middle,
};

// The modifier keys that count; Control stands for the Mac's Command key.
struct Modifiers
{
    bool shift = false;
    bool control = false;
    bool alt = false;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The keys the toolkit's views react to; every other key is `Other` (its text still arrives as
// TextInput).
enum class Key : std::uint8_t
{
    Other,
    Shift,
    Control,
    Alt,
    Enter,
    Escape,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    A,
};

// The window events. Positions are in the window's physical pixels; the cursor position and the
// modifier state at the event are also kept by the context (Context::cursor, Context::modifiers).
struct MousePress
{
    MouseButton button = MouseButton::Left;
};
// Sent instead of a press when the same button is pressed again at the same position within
// 0.5 s of the previous press.
struct MouseDoubleClick
{
    MouseButton button = MouseButton::Left;
};
// Sent instead of the press that follows a double click in the same way.
struct MouseTripleClick
{
    MouseButton button = MouseButton::Left;
};
struct MouseRelease
{
    MouseButton button = MouseButton::Left;
};
struct MouseMove
{
    float x = 0.0f;
    float y = 0.0f;
};
// In lines; positive y is up (away from the user), positive x is right.
struct MouseScroll
{
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const MouseScroll&, const MouseScroll&) = default;
};
struct KeyPress
{
    Key key = Key::Other;
};
struct KeyRelease
{
    Key key = Key::Other;
};
// Text typed (UTF-8), after the key press that made it.
struct TextInput
{
    std::string text;
};
// The view lost the keyboard focus.
struct FocusLost
{
};
// The window's logical size or user scale factor changed; sent to the root.
struct GeometryChanged
{
    // The window's size in physical pixels just before the change: the content's, or the one
    // the host gave the window.
    Size window_before;
};

using WindowEvent =
    std::variant<MousePress, MouseDoubleClick, MouseTripleClick, MouseRelease, MouseMove,
                 MouseScroll, KeyPress, KeyRelease, TextInput, FocusLost, GeometryChanged>;

// The window event of kind T that `event` carries, or null.
template <typename T>
[[nodiscard]] const T* window_event_as(const Event& event)
{
    const WindowEvent* window = event.as<WindowEvent>();
    return window != nullptr ? std::get_if<T>(window) : nullptr;
}

} // namespace vorn::ui

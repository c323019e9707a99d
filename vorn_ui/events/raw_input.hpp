#pragma once

#include "vorn_ui/events/window_event.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace vorn::ui
{

// A pointer button in the toolkit's terms: a mouse button, or the wheel turned by one line (the
// window system reports each line as a press and a release of a button of its own).
using PointerButton = std::variant<MouseButton, MouseScroll>;

// Input as the window shell decodes it from the window system, before the toolkit turns it into
// window events (click counting, hover, capture and focus). Positions in physical pixels;
// `time_ms` is the window system's own timestamp.
struct PointerButtonInput
{
    bool pressed = true;
    PointerButton button = MouseButton::Left;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t time_ms = 0;
    Modifiers modifiers;
};

struct PointerMotionInput
{
    float x = 0.0f;
    float y = 0.0f;
    Modifiers modifiers;
};

// The pointer left the window.
struct PointerLeaveInput
{
};

struct KeyInput
{
    bool pressed = true;
    Key key = Key::Other;
    // The text the key types (UTF-8), empty for keys that type nothing.
    std::string text;
    Modifiers modifiers;
};

// The window gained or lost the window system's keyboard focus.
struct FocusInput
{
    bool focused = false;
};

using RawInput =
    std::variant<PointerButtonInput, PointerMotionInput, PointerLeaveInput, KeyInput, FocusInput>;

} // namespace vorn::ui

#pragma once

#include "vorn_ui/events/window_event.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace vorn::ui
{

// Input as the window system reports it, before the toolkit turns it into window events (click
// counting, wheel buttons, hover, capture and focus). Positions in physical pixels; `time_ms` is
// the window system's own timestamp.
struct PointerButtonInput
{
    bool pressed = true;
    // The window system's button number: 1 left, 2 middle, 3 right, 4/5 wheel up/down,
    // 6/7 wheel left/right.
    std::uint8_t button = 1;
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

#pragma once

#include <cstdint>

namespace vorn
{

// The kind of native view a host gives to embed an editor in.
enum class ParentWindowKind : std::uint32_t
{
    X11Window = 0,
    AppKitView = 1,
    Win32Window = 2,
};

// The parent view a wrapper gives open_editor: its kind and its native handle (an X11 window id
// on Linux).
struct ParentWindow
{
    ParentWindowKind kind = ParentWindowKind::X11Window;
    std::uintptr_t handle = 0;

    friend bool operator==(const ParentWindow&, const ParentWindow&) = default;
};

} // namespace vorn

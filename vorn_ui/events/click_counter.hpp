#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <cstdint>
#include <optional>

namespace vorn::ui
{

// Tells single, double and triple clicks apart from the window system's timestamps: a press of
// the same button at the same position within 0.5 s of the previous press counts one more, up to
// three; the press after a triple click starts again at one.
class ClickCounter
{
public:
    static constexpr std::uint32_t max_interval_ms = 500;

    // The count of this press: 1, 2 or 3.
    [[nodiscard]] int press(MouseButton button, Point position, std::uint32_t time_ms);

private:
    struct Last
    {
        MouseButton button;
        Point position;
        std::uint32_t time_ms;
        int count;
    };
    std::optional<Last> last_;
};

} // namespace vorn::ui

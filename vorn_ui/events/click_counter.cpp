#include "vorn_ui/events/click_counter.hpp"

namespace vorn::ui
{

int ClickCounter::press(MouseButton button, Point position, std::uint32_t time_ms)
{
    int count = 1;
    if (last_ && last_->button == button && last_->position == position && last_->count < 3 &&
        // Unsigned subtraction: the server's millisecond clock wraps after about 49 days.
        time_ms - last_->time_ms <= max_interval_ms)
    {
        count = last_->count + 1;
    }
    last_ = Last{button, position, time_ms, count};
    return count;
}

} // namespace vorn::ui

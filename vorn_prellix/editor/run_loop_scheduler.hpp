#pragma once

#include "vorn_ui/window/window_scheduler.hpp"

namespace vorn_prellix::editor
{

// The editor windows' frame timers and X connection watches in the library's main run loop
// (src/event_loop/), which the wrappers connect to the host's loop. Main thread only.
[[nodiscard]] vorn::ui::WindowScheduler& run_loop_scheduler();

} // namespace vorn_prellix::editor

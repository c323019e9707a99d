#pragma once

#include "event_loop/run_loop.hpp"

#include <chrono>
#include <functional>

namespace vorn::testing::x11
{

// Runs passes of `loop` (RunLoop::run_once, each waiting at most `wait` for a watched fd, the
// wake fd or a timer) until `done` holds, at most `max_passes` of them; whether it held. `done`
// is asked before the first pass too. Nothing sleeps: a pass ends as soon as something is ready.
[[nodiscard]] bool pump_until(event_loop::RunLoop& loop, const std::function<bool()>& done,
                              int max_passes = 200,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(50));

} // namespace vorn::testing::x11

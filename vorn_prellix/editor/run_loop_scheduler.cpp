/*
 * Adapts the toolkit's window scheduler interface to the library's main run loop, so every editor
 * window's timers and descriptor watches run there. One function-local static instance serves all
 * windows.
 */
#include "vorn_prellix/editor/run_loop_scheduler.hpp"

#include "event_loop/run_loop.hpp"

#include <type_traits>
#include <utility>

namespace vorn_prellix::editor
{
namespace
{

using vorn::event_loop::RunLoop;

// The run loop's watch ids pass straight through as scheduler ids, so the two types must match.
static_assert(std::is_same_v<vorn::ui::WindowScheduler::Id, vorn::event_loop::WatchId>);

class RunLoopScheduler final : public vorn::ui::WindowScheduler
{
public:
    Id add_timer(std::chrono::milliseconds period, std::function<void()> on_tick) override
    {
        return RunLoop::main().add_timer(period, std::move(on_tick));
    }
    Id add_fd_watch(int fd, std::function<void()> on_readable) override
    {
        return RunLoop::main().add_fd_watch(fd, std::move(on_readable));
    }
    void remove(Id id) override { RunLoop::main().remove_watch(id); }
};

} // namespace

vorn::ui::WindowScheduler& run_loop_scheduler()
{
    // Built on the first call and shared afterwards.
    static RunLoopScheduler scheduler;
    return scheduler;
}

} // namespace vorn_prellix::editor

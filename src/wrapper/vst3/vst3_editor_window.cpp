#include "wrapper/vst3/vst3_editor_window.hpp"

#include "wrapper/vst3/run_loop_handler.hpp"

#include <algorithm>
#include <utility>

namespace vorn::wrapper::vst3
{

Vst3EditorWindow::~Vst3EditorWindow()
{
    close();
}

bool Vst3EditorWindow::open(abi::IRunLoop* run_loop,
                            const std::function<OpenEditorHandle()>& open_editor)
{
    if (window_ != nullptr || !connect(run_loop))
    {
        return false;
    }
    try
    {
        window_ = open_editor();
    }
    catch (...)
    {
        disconnect();
        throw;
    }
    if (window_ == nullptr)
    {
        disconnect();
        return false;
    }
    return true;
}

void Vst3EditorWindow::close()
{
    disconnect();
    window_.reset();
}

bool Vst3EditorWindow::connect(abi::IRunLoop* run_loop)
{
    if (run_loop == nullptr)
    {
        return false;
    }
    RunLoopHandler* timer = RunLoopHandler::for_timer();
    if (run_loop->vtbl->registerTimer(run_loop, timer->timer_handler(),
                                      static_cast<abi::TimerInterval>(timer_period.count())) !=
        abi::kResultOk)
    {
        timer->release();
        return false;
    }
    run_loop->vtbl->unknown.addRef(run_loop);
    run_loop_ = run_loop;
    timer_ = timer;
    // Told at once of every fd watched already, then of each new one.
    event_loop::RunLoop::main().add_driver(*this);
    return true;
}

void Vst3EditorWindow::disconnect()
{
    if (run_loop_ == nullptr)
    {
        return;
    }
    event_loop::RunLoop::main().remove_driver(*this);
    for (const FdRegistration& registration : std::exchange(fds_, {}))
    {
        run_loop_->vtbl->unregisterEventHandler(run_loop_, registration.handler->event_handler());
        registration.handler->release();
    }
    run_loop_->vtbl->unregisterTimer(run_loop_, timer_->timer_handler());
    std::exchange(timer_, nullptr)->release();
    abi::IRunLoop* run_loop = std::exchange(run_loop_, nullptr);
    run_loop->vtbl->unknown.release(run_loop);
}

void Vst3EditorWindow::fd_added(int fd)
{
    RunLoopHandler* handler = RunLoopHandler::for_fd(fd);
    if (run_loop_->vtbl->registerEventHandler(run_loop_, handler->event_handler(), fd) !=
        abi::kResultOk)
    {
        handler->release();
        return;
    }
    fds_.push_back({fd, handler});
}

void Vst3EditorWindow::fd_removed(int fd)
{
    const auto found = std::find_if(fds_.begin(), fds_.end(),
                                    [fd](const FdRegistration& entry) { return entry.fd == fd; });
    if (found == fds_.end())
    {
        return;
    }
    RunLoopHandler* handler = found->handler;
    fds_.erase(found);
    run_loop_->vtbl->unregisterEventHandler(run_loop_, handler->event_handler());
    handler->release();
}

} // namespace vorn::wrapper::vst3

/*
 * Adapts the host's IRunLoop to util::EditorHostLoop so that util::HostedEditorWindow can register
 * its timer and file descriptors. Registrations keeps a reference to the run loop for as long as
 * it lives. It hands out each RunLoopHandler as an opaque token. open checks the run loop and the
 * window's state before handing a shared Registrations to the hosted window.
 */
#include "wrapper/vst3/vst3_editor_window.hpp"

#include "wrapper/vst3/run_loop_handler.hpp"

#include <memory>

namespace vorn::wrapper::vst3
{

// The host's IRunLoop as an opening sees it. A registration's token is its handler, which holds
// the owner's reference until it is unregistered.
class Vst3EditorWindow::Registrations final : public util::EditorHostLoop
{
public:
    explicit Registrations(abi::IRunLoop* run_loop) : run_loop_(run_loop)
    {
        // The reference taken here is given back in the destructor, so the run loop outlives every
        // registration made through this object.
        run_loop_->vtbl->unknown.addRef(run_loop_);
    }
    ~Registrations() override { run_loop_->vtbl->unknown.release(run_loop_); }
    Registrations(const Registrations&) = delete;
    Registrations& operator=(const Registrations&) = delete;

    std::optional<Token> register_timer(std::chrono::milliseconds period) override
    {
        RunLoopHandler* timer = RunLoopHandler::for_timer();
        // The period, in whole milliseconds, is passed as the host's timer interval.
        if (run_loop_->vtbl->registerTimer(run_loop_, timer->timer_handler(),
                                           static_cast<abi::TimerInterval>(period.count())) !=
            abi::kResultOk)
        {
            // The host kept nothing, so the handler's reference is dropped here.
            timer->release();
            return std::nullopt;
        }
        return reinterpret_cast<Token>(timer);
    }
    void unregister_timer(Token timer) override
    {
        auto* handler = reinterpret_cast<RunLoopHandler*>(timer);
        // The host unregisters the handler first and only then is it released, so the handler is
        // still alive while the host lets go of it.
        run_loop_->vtbl->unregisterTimer(run_loop_, handler->timer_handler());
        handler->release();
    }
    bool watches_fds() const override { return true; }
    std::optional<Token> register_fd(int fd) override
    {
        RunLoopHandler* handler = RunLoopHandler::for_fd(fd);
        if (run_loop_->vtbl->registerEventHandler(run_loop_, handler->event_handler(), fd) !=
            abi::kResultOk)
        {
            handler->release();
            return std::nullopt;
        }
        return reinterpret_cast<Token>(handler);
    }
    // The fd is not needed here: the token is the handler, which was made for that fd.
    void unregister_fd(int, Token registration) override
    {
        auto* handler = reinterpret_cast<RunLoopHandler*>(registration);
        run_loop_->vtbl->unregisterEventHandler(run_loop_, handler->event_handler());
        handler->release();
    }

private:
    abi::IRunLoop* run_loop_;
};

bool Vst3EditorWindow::open(abi::IRunLoop* run_loop,
                            const std::function<OpenEditorHandle()>& open_editor)
{
    // A second open while a window is open is refused, and the running window is left alone.
    if (run_loop == nullptr || window_.is_open())
    {
        return false;
    }
    return window_.open(std::make_shared<Registrations>(run_loop), open_editor);
}

} // namespace vorn::wrapper::vst3

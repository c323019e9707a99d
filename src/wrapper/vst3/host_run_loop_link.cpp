/*
 * Connects the library's main run loop to a host's IRunLoop and runs queued main-thread tasks from
 * host calls. connect asks the host object for IRunLoop, makes an fd handler for the main loop's
 * wake fd and registers it with the host. Only a successful registration yields a link, whose
 * destructor undoes both steps in reverse. perform_pending_main_thread_tasks covers hosts that
 * offer no run loop.
 */
#include "wrapper/vst3/host_run_loop_link.hpp"

#include "event_loop/host_call_scope.hpp"
#include "event_loop/main_thread.hpp"
#include "event_loop/run_loop.hpp"
#include "wrapper/vst3/run_loop_handler.hpp"

namespace vorn::wrapper::vst3
{

std::unique_ptr<HostRunLoopLink> HostRunLoopLink::connect(abi::FUnknown* host_object)
{
    abi::IRunLoop* run_loop = query_run_loop(host_object);
    if (run_loop == nullptr)
    {
        return nullptr;
    }
    RunLoopHandler* handler = RunLoopHandler::for_fd(event_loop::RunLoop::main().wake_fd());
    if (run_loop->vtbl->registerEventHandler(run_loop, handler->event_handler(),
                                             event_loop::RunLoop::main().wake_fd()) !=
        abi::kResultOk)
    {
        // Registration failed: give up the handler's only owner reference and the counted IRunLoop
        // reference that query_run_loop returned, so neither leaks.
        handler->release();
        run_loop->vtbl->unknown.release(run_loop);
        return nullptr;
    }
    return std::unique_ptr<HostRunLoopLink>(new HostRunLoopLink(run_loop, handler));
}

HostRunLoopLink::HostRunLoopLink(abi::IRunLoop* run_loop, RunLoopHandler* handler)
    : run_loop_(run_loop), handler_(handler)
{
}

HostRunLoopLink::~HostRunLoopLink()
{
    // Unregistering comes first because the call needs both run_loop_ and the handler, so the run
    // loop reference is dropped last.
    run_loop_->vtbl->unregisterEventHandler(run_loop_, handler_->event_handler());
    handler_->release();
    run_loop_->vtbl->unknown.release(run_loop_);
}

abi::IRunLoop* query_run_loop(abi::FUnknown* host_object)
{
    if (host_object == nullptr)
    {
        return nullptr;
    }
    void* found = nullptr;
    if (host_object->vtbl->queryInterface(host_object,
                                          reinterpret_cast<const char*>(abi::iids::IRunLoop.data()),
                                          &found) != abi::kResultOk)
    {
        return nullptr;
    }
    return static_cast<abi::IRunLoop*>(found);
}

void perform_pending_main_thread_tasks()
{
    // Inside a call of ours into the host the tasks wait for the next entry outside it: one of
    // them could call the same host function again, nested in itself.
    if (event_loop::RunLoop::main().woken() && event_loop::running_on_main_thread() &&
        !event_loop::HostCallScope::active())
    {
        event_loop::RunLoop::main().perform_signalled();
    }
}

} // namespace vorn::wrapper::vst3

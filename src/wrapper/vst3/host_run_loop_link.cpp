#include "wrapper/vst3/host_run_loop_link.hpp"

#include "event_loop/main_thread.hpp"
#include "event_loop/run_loop.hpp"
#include "wrapper/vst3/host_call_guard.hpp"

namespace vorn::wrapper::vst3
{

// A reference-counted IEventHandler: the host holds it while registered, the link holds one
// reference of its own.
struct HostRunLoopLink::EventHandler
{
    const abi::IEventHandlerVtbl* vtbl;
    std::atomic<abi::uint32> ref_count{1};

    static EventHandler* of(void* self) { return static_cast<EventHandler*>(self); }

    static abi::tresult query_interface(void* self, const char* iid, void** out)
    {
        return guard_host_call(abi::kInvalidArgument,
                               [&]
                               {
                                   if (out == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   if (abi::iid_equal(iid, abi::iids::FUnknown) ||
                                       abi::iid_equal(iid, abi::iids::IEventHandler))
                                   {
                                       of(self)->ref_count.fetch_add(1);
                                       *out = self;
                                       return abi::kResultOk;
                                   }
                                   *out = nullptr;
                                   return abi::kNoInterface;
                               });
    }
    static abi::uint32 add_ref(void* self) { return of(self)->ref_count.fetch_add(1) + 1; }
    static abi::uint32 release(void* self)
    {
        const abi::uint32 left = of(self)->ref_count.fetch_sub(1) - 1;
        if (left == 0)
        {
            delete of(self);
        }
        return left;
    }
    static void on_fd_is_set(void*, abi::FileDescriptor)
    {
        guard_host_call([] { event_loop::RunLoop::main().perform_signalled(); });
    }
};

namespace
{

const abi::IEventHandlerVtbl event_handler_vtbl{{&HostRunLoopLink::EventHandler::query_interface,
                                                 &HostRunLoopLink::EventHandler::add_ref,
                                                 &HostRunLoopLink::EventHandler::release},
                                                &HostRunLoopLink::EventHandler::on_fd_is_set};

} // namespace

std::unique_ptr<HostRunLoopLink> HostRunLoopLink::connect(abi::FUnknown* host_object)
{
    if (host_object == nullptr)
    {
        return nullptr;
    }
    void* found = nullptr;
    if (host_object->vtbl->queryInterface(host_object,
                                          reinterpret_cast<const char*>(abi::iids::IRunLoop.data()),
                                          &found) != abi::kResultOk ||
        found == nullptr)
    {
        return nullptr;
    }
    auto* run_loop = static_cast<abi::IRunLoop*>(found);
    auto* handler = new EventHandler{&event_handler_vtbl};
    if (run_loop->vtbl->registerEventHandler(
            run_loop, reinterpret_cast<abi::IEventHandler*>(handler),
            event_loop::RunLoop::main().wake_fd()) != abi::kResultOk)
    {
        EventHandler::release(handler);
        run_loop->vtbl->unknown.release(run_loop);
        return nullptr;
    }
    return std::unique_ptr<HostRunLoopLink>(new HostRunLoopLink(run_loop, handler));
}

HostRunLoopLink::HostRunLoopLink(abi::IRunLoop* run_loop, EventHandler* handler)
    : run_loop_(run_loop), handler_(handler)
{
}

HostRunLoopLink::~HostRunLoopLink()
{
    run_loop_->vtbl->unregisterEventHandler(run_loop_,
                                            reinterpret_cast<abi::IEventHandler*>(handler_));
    EventHandler::release(handler_);
    run_loop_->vtbl->unknown.release(run_loop_);
}

void perform_pending_main_thread_tasks()
{
    if (event_loop::RunLoop::main().woken() && event_loop::running_on_main_thread())
    {
        event_loop::RunLoop::main().perform_signalled();
    }
}

} // namespace vorn::wrapper::vst3

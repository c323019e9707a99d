/*
 * Implements the handler object the host calls. There is one static method table per interface,
 * both sharing the FUnknown methods, and the object's first field points at one of them. Every
 * host call runs inside guard_host_call. Both callbacks feed the main run loop and then perform
 * its signalled sources while holding an extra reference.
 */
#include "wrapper/vst3/run_loop_handler.hpp"

#include "event_loop/run_loop.hpp"
#include "wrapper/util/host_call_guard.hpp"

#include <chrono>

namespace vorn::wrapper::vst3
{

struct RunLoopHandler::Methods
{
    // The interface pointer and the object address coincide because vtbl_ is the first field.
    static RunLoopHandler* of(void* self) { return static_cast<RunLoopHandler*>(self); }

    static abi::tresult query_interface(void* self, const char* iid, void** out)
    {
        return guard_host_call(
            abi::kInvalidArgument,
            [&]
            {
                if (out == nullptr)
                {
                    return abi::kInvalidArgument;
                }
                // fd_ tells the two kinds apart: a timer handler answers ITimerHandler and refuses
                // IEventHandler, and an fd handler does the reverse.
                const abi::Iid& own =
                    of(self)->fd_ >= 0 ? abi::iids::IEventHandler : abi::iids::ITimerHandler;
                if (abi::iid_equal(iid, abi::iids::FUnknown) || abi::iid_equal(iid, own))
                {
                    // The reference that the caller receives along with the pointer.
                    add_ref(self);
                    *out = self;
                    return abi::kResultOk;
                }
                *out = nullptr;
                return abi::kNoInterface;
            });
    }
    // fetch_add returns the old count, so adding 1 gives the new one.
    static abi::uint32 add_ref(void* self) { return of(self)->ref_count_.fetch_add(1) + 1; }
    static abi::uint32 release(void* self)
    {
        // left is computed before the delete, so nothing touches the object afterwards.
        const abi::uint32 left = of(self)->ref_count_.fetch_sub(1) - 1;
        if (left == 0)
        {
            delete of(self);
        }
        return left;
    }

    // Holds a reference while the handler runs: what it runs may close the editor, which
    // unregisters the handler and drops the owner's reference.
    class KeepAlive
    {
    public:
        explicit KeepAlive(void* self) : self_(self) { add_ref(self_); }
        KeepAlive(const KeepAlive&) = delete;
        KeepAlive& operator=(const KeepAlive&) = delete;
        ~KeepAlive() { release(self_); }

    private:
        void* self_;
    };

    // The fd the handler was made for, not the one the host passes.
    static void on_fd_is_set(void* self, abi::FileDescriptor)
    {
        guard_host_call(
            [&]
            {
                const KeepAlive keep(self);
                event_loop::RunLoop& loop = event_loop::RunLoop::main();
                loop.fd_ready(of(self)->fd_);
                loop.perform_signalled();
            });
    }
    static void on_timer(void* self)
    {
        guard_host_call(
            [&]
            {
                const KeepAlive keep(self);
                event_loop::RunLoop& loop = event_loop::RunLoop::main();
                // All due timers are judged against the single steady_clock reading taken here.
                loop.fire_due_timers(std::chrono::steady_clock::now());
                loop.perform_signalled();
            });
    }

    static const abi::IEventHandlerVtbl event_handler_vtbl;
    static const abi::ITimerHandlerVtbl timer_handler_vtbl;
};

// The FUnknown triple is the same in both tables; only the final callback differs.
const abi::IEventHandlerVtbl RunLoopHandler::Methods::event_handler_vtbl{
    {&query_interface, &add_ref, &release}, &on_fd_is_set};

const abi::ITimerHandlerVtbl RunLoopHandler::Methods::timer_handler_vtbl{
    {&query_interface, &add_ref, &release}, &on_timer};

RunLoopHandler* RunLoopHandler::for_fd(int fd)
{
    // Passes the unknown part, which opens the full table, so the host reaches on_fd_is_set
    // through the same pointer.
    return new RunLoopHandler(&Methods::event_handler_vtbl.unknown, fd);
}

RunLoopHandler* RunLoopHandler::for_timer()
{
    return new RunLoopHandler(&Methods::timer_handler_vtbl.unknown, -1);
}

void RunLoopHandler::release() noexcept
{
    Methods::release(this);
}

} // namespace vorn::wrapper::vst3

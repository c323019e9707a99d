#pragma once

#include "event_loop/bg_worker.hpp"
#include "event_loop/bounded_task_queue.hpp"
#include "event_loop/host_call_scope.hpp"
#include "event_loop/main_thread.hpp"
#include "event_loop/run_loop.hpp"

#include <memory>
#include <type_traits>

namespace vorn::event_loop
{

// A bounded channel of tasks drained on the main thread by a source of the library's main run
// loop. `Owner` runs the tasks: it provides `void run_main_task(const Task&)`, and may provide
// `void run_pending_notices()`, which every drain calls after the tasks (for the notices an owner
// keeps as flags of its own, so that they cannot be dropped: signal asks for it). The queue holds
// only a weak reference to it, so queued tasks never keep an owner alive and never run after
// it is gone. The queue also holds the owner's lease on the background worker of its kind, so
// the worker runs while any queue of that kind is open. A pass of the run loop that comes while
// a call into the host is in progress on the main thread (HostCallScope) leaves the tasks queued
// for a later pass, so that no task runs nested in a call that the wrapper makes to the host.
template <class Owner, class Task>
class MainThreadQueue
{
public:
    static constexpr std::size_t CAPACITY = 4096;

    // Allocates the channel once, adds the queue's source to the main run loop and takes a lease
    // on the background worker (starting it when none runs).
    explicit MainThreadQueue(std::weak_ptr<Owner> owner);
    // Removes and invalidates the source; tasks still queued are dropped without running.
    ~MainThreadQueue();

    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. On the main thread the task runs before this returns (dropped when the owner
    // is gone), unless a call into the host is in progress there; otherwise it is queued without
    // waiting or allocating. False when the channel is full: the task is dropped.
    [[nodiscard]] bool post_task(const Task& task);
    // post_task for a caller that knows it is not on the main thread: queues the task without
    // waiting or allocating; false when the channel is full.
    [[nodiscard]] bool post_task_from_other_thread(const Task& task);
    // Any thread; never waits, never allocates, never fails: a drain comes at the run loop's next
    // pass, also with no task queued (for the owner's pending notices).
    void signal() noexcept;

    // The background worker this queue's owner shares with the other owners of its kind.
    [[nodiscard]] const WorkerLease<Owner, Task>& worker() const { return worker_; }

private:
    static_assert(std::is_trivially_copyable_v<Task> && std::is_trivially_destructible_v<Task>,
                  "tasks are copied through a lock-free channel");
    using Channel = BoundedTaskQueue<Task, CAPACITY>;

    // What the run-loop source performs with: a second weak owner, the receiving side and the
    // source itself (weak, as the source holds this record), which a deferred drain signals again.
    struct SourceInfo
    {
        std::weak_ptr<Owner> owner;
        std::shared_ptr<Channel> channel;
        std::weak_ptr<RunLoopSource> source;
    };

    static void drain(const SourceInfo& info);

    std::weak_ptr<Owner> owner_;
    RunLoop& run_loop_ = RunLoop::main();
    WorkerLease<Owner, Task> worker_;
    std::shared_ptr<Channel> channel_;
    std::shared_ptr<RunLoopSource> source_;
};

template <class Owner, class Task>
MainThreadQueue<Owner, Task>::MainThreadQueue(std::weak_ptr<Owner> owner)
    : owner_(std::move(owner)), worker_(shared_worker<Owner, Task>(owner_)),
      channel_(std::make_shared<Channel>())
{
    auto info = std::make_shared<SourceInfo>(SourceInfo{owner_, channel_, {}});
    source_ = std::make_shared<RunLoopSource>(1, [info] { drain(*info); });
    info->source = source_;
    run_loop_.add_source(source_);
}

template <class Owner, class Task>
MainThreadQueue<Owner, Task>::~MainThreadQueue()
{
    run_loop_.remove_source(*source_);
    source_->invalidate();
}

template <class Owner, class Task>
bool MainThreadQueue<Owner, Task>::post_task(const Task& task)
{
    if (running_on_main_thread() && !HostCallScope::active())
    {
        if (const auto owner = owner_.lock())
        {
            owner->run_main_task(task);
        }
        return true;
    }
    return post_task_from_other_thread(task);
}

template <class Owner, class Task>
bool MainThreadQueue<Owner, Task>::post_task_from_other_thread(const Task& task)
{
    if (!channel_->try_push(task))
    {
        return false;
    }
    signal();
    return true;
}

template <class Owner, class Task>
void MainThreadQueue<Owner, Task>::signal() noexcept
{
    source_->signal();
    run_loop_.wake_up();
}

template <class Owner, class Task>
void MainThreadQueue<Owner, Task>::drain(const SourceInfo& info)
{
    if (HostCallScope::active())
    {
        // The host runs its loop from inside a call the wrapper made to it: the tasks wait until
        // that call has returned (HostCallScope::resume_deferred performs them then).
        if (const auto source = info.source.lock())
        {
            source->signal();
        }
        HostCallScope::defer_drain();
        return;
    }
    const auto owner = info.owner.lock();
    if (!owner)
    {
        return;
    }
    Task task;
    while (info.channel->try_pop(task))
    {
        owner->run_main_task(task);
    }
    if constexpr (requires { owner->run_pending_notices(); })
    {
        owner->run_pending_notices();
    }
}

} // namespace vorn::event_loop

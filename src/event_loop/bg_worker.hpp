#pragma once

#include "event_loop/worker_threads.hpp"
#include "util/bounded_channel.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_log/thread_name.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <source_location>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace vorn::event_loop
{

// One message to the worker thread: Run(task, owner), or Stop when `task` is empty.
template <class Owner, class Task>
struct WorkerMessage
{
    std::optional<Task> task;
    std::weak_ptr<Owner> owner;
};

// The background thread ("bg-worker") shared by every instance of one wrapper kind (`Owner`) in
// this library. Tasks run one at a time in the order they were sent, each through its owner's
// `void run_main_task(const Task&)` (the executor that also runs the wrapper's main-thread tasks)
// while the worker holds a strong reference to the owner; a task whose owner is gone is dropped.
// The worker lives as long as a WorkerLease refers to it and stops when the last one goes.
template <class Owner, class Task>
class BgWorker
{
public:
    static constexpr std::size_t CAPACITY = 4096;
    using Message = WorkerMessage<Owner, Task>;

    // Creates the channel and spawns the thread; a failure to spawn is a fatal error.
    [[nodiscard]] static std::shared_ptr<BgWorker> start();

    // Stops the worker: sends Stop behind the queued tasks and waits for the thread to end. When
    // the last reference goes on the worker thread itself (an instance released by its own task),
    // the thread is retired instead (worker_threads.hpp) and ends once it has worked through the
    // queue. Failures are
    // reported through the panic hook but not thrown, since this runs while an instance is
    // destroyed.
    ~BgWorker();

    BgWorker(const BgWorker&) = delete;
    BgWorker& operator=(const BgWorker&) = delete;

    // Any thread but the audio thread: waits while CAPACITY messages are queued. A post to a worker
    // whose thread has ended is dropped without a report.
    void post(Task task, std::weak_ptr<Owner> owner);

private:
    // What the worker thread shares with the BgWorker object.
    struct ThreadState
    {
        std::atomic<bool> panicked{false};
    };

    BgWorker() = default;
    static void worker_loop(util::Receiver<Message> receiver, std::shared_ptr<ThreadState> state);
    static void report(std::string_view message,
                       const std::source_location& location = std::source_location::current());

    util::Sender<Message> sender_;
    std::thread thread_;
    std::shared_ptr<ThreadState> state_;
};

// An instance's share of its wrapper kind's BgWorker: the instance (as a weak reference, so that
// queued tasks never keep it alive) and a strong reference to the worker.
template <class Owner, class Task>
struct WorkerLease
{
    std::weak_ptr<Owner> owner;
    std::shared_ptr<BgWorker<Owner, Task>> worker;

    // Runs `task` on the worker through the owner, unless the owner is gone by then.
    void post(Task task) const { worker->post(std::move(task), owner); }
};

// The lease for a new instance: the kind's running worker, or a new one when there is none (or
// the last one has stopped). The per-kind registry is locked throughout, so instances created at
// once on different threads share one worker. Main thread, when an instance is created.
template <class Owner, class Task>
[[nodiscard]] WorkerLease<Owner, Task> shared_worker(std::weak_ptr<Owner> owner);

template <class Owner, class Task>
std::shared_ptr<BgWorker<Owner, Task>> BgWorker<Owner, Task>::start()
{
    auto channel = util::make_bounded_channel<Message>(CAPACITY);
    std::shared_ptr<BgWorker> worker(new BgWorker());
    worker->sender_ = std::move(channel.sender);
    worker->state_ = std::make_shared<ThreadState>();
    try
    {
        worker->thread_ =
            std::thread(&BgWorker::worker_loop, std::move(channel.receiver), worker->state_);
    }
    catch (const std::system_error&)
    {
        vorn::fatal("Could not spawn background worker thread");
    }
    // Named here as well as by the thread itself, so the name is visible as soon as start returns.
    pthread_setname_np(worker->thread_.native_handle(), "bg-worker");
    return worker;
}

template <class Owner, class Task>
BgWorker<Owner, Task>::~BgWorker()
{
    if (!thread_.joinable())
    {
        report("Missing Worker thread JoinHandle");
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id())
    {
        // Waiting here would wait for this very thread. Dropping the only sender (with this object)
        // ends the loop once the queue is empty; the thread is joined later, before the library
        // may be unloaded.
        retire_thread(std::move(thread_));
        return;
    }
    if (!sender_.send(Message{}))
    {
        report(state_->panicked ? "Worker thread panicked"
                                : "Failed while sending worker thread shutdown request");
    }
    thread_.join();
}

template <class Owner, class Task>
void BgWorker<Owner, Task>::post(Task task, std::weak_ptr<Owner> owner)
{
    // A failed send means the thread has ended; the task is dropped.
    (void)sender_.send(Message{std::move(task), std::move(owner)});
}

template <class Owner, class Task>
void BgWorker<Owner, Task>::worker_loop(util::Receiver<Message> receiver,
                                        std::shared_ptr<ThreadState> state)
{
    vorn_log::set_current_thread_name("bg-worker");
    try
    {
        while (auto message = receiver.recv())
        {
            if (!message->task)
            {
                return;
            }
            // Counted until the owner and the task are let go of: the last reference to an
            // instance may go with either.
            const WorkerTaskScope under_way;
            if (const auto owner = message->owner.lock())
            {
                owner->run_main_task(*message->task);
            }
            message.reset();
        }
    }
    catch (...)
    {
        // The panic hook has logged a fatal error already. Like a thread that died of it, the
        // worker takes no more tasks: the receiver goes with this frame and later posts are
        // dropped.
        state->panicked = true;
    }
}

template <class Owner, class Task>
void BgWorker<Owner, Task>::report(std::string_view message, const std::source_location& location)
{
    try
    {
        vorn::fatal(message, location);
    }
    catch (const vorn::FatalError&)
    {
        // Reported through the panic hook; the instance's destruction goes on.
    }
}

template <class Owner, class Task>
WorkerLease<Owner, Task> shared_worker(std::weak_ptr<Owner> owner)
{
    // One registry entry per wrapper kind; each plug-in library has its own, as nothing is
    // exported.
    static std::mutex registry_mutex;
    static std::weak_ptr<BgWorker<Owner, Task>> registered;
    const std::lock_guard lock(registry_mutex);
    auto worker = registered.lock();
    if (!worker)
    {
        // A worker that stopped on its own thread has ended, or is about to.
        join_retired_threads();
        worker = BgWorker<Owner, Task>::start();
        registered = worker;
    }
    return WorkerLease<Owner, Task>{std::move(owner), std::move(worker)};
}

} // namespace vorn::event_loop

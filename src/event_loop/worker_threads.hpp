#pragma once

#include <thread>

namespace vorn::event_loop
{

// What a library's exit waits for among its background worker threads. A host may unload the
// library right after destroying its last instance, while a worker still runs a task the
// instance posted, or releases the instance's last reference after one, and a worker whose
// last instance went on its own thread cannot join itself: no code of the library may run once
// its exit has returned.

// Counts a worker's task under way while it lives, from taking the owner to letting go of it.
class WorkerTaskScope
{
public:
    WorkerTaskScope() noexcept;
    ~WorkerTaskScope();
    WorkerTaskScope(const WorkerTaskScope&) = delete;
    WorkerTaskScope& operator=(const WorkerTaskScope&) = delete;
};

// A worker thread whose last owner went on the thread itself, handed over to be joined later: at
// the next worker start or at the library's exit. Any thread; `thread` is joinable and ends soon.
void retire_thread(std::thread thread);

// Waits for every thread retired so far to end. Main thread, when a worker starts.
void join_retired_threads();

// Waits until no worker task is under way, then for every retired thread to end. Main thread:
// the library's exit (CLAP deinit, VST3 bundleExit).
void wait_for_worker_threads();

} // namespace vorn::event_loop

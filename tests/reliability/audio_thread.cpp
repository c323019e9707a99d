/*
 * Runs handed-over work on one dedicated thread: run publishes a pointer to the work under the
 * mutex and waits on the shared condition variable until loop clears it. The destructor sets
 * stop_, wakes loop and joins.
 */
#include "audio_thread.hpp"

namespace reliability
{

AudioThread::AudioThread() : thread_([this] { loop(); }) {}

AudioThread::~AudioThread()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void AudioThread::run(const std::function<void()>& work)
{
    std::unique_lock lock(mutex_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(lock, [&] { return work_ == nullptr; });
}

void AudioThread::loop()
{
    std::unique_lock lock(mutex_);
    while (true)
    {
        changed_.wait(lock, [&] { return stop_ || work_ != nullptr; });
        // Pending work runs before the stop flag is honoured.
        if (work_ == nullptr)
        {
            return;
        }
        const std::function<void()>* work = work_;
        lock.unlock();
        (*work)();
        lock.lock();
        work_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace reliability

#pragma once

// A thread that plays the host's audio thread: it runs one piece of work at a time for the
// thread that hands it over, which waits until the work is done. The plug-in so sees its process
// calls on another thread than its main thread, as in a host.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace reliability
{

class AudioThread
{
public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs `work` on the audio thread and returns once it has.
    void run(const std::function<void()>& work);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* work_ = nullptr;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace reliability

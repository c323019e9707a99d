#pragma once

// Fails a test that hangs instead of letting it block CI: while a HangGuard lives, a watchdog
// thread waits for it to go; when `limit` passes first, it names what hangs on stderr and aborts
// the process (a deadlocked thread cannot be woken, so nothing less would end the test).
// The guarded code stays on the calling thread, so main-thread checks still see the main thread.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vorn::testing
{

class HangGuard
{
public:
    explicit HangGuard(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : what_(std::move(what)),
          watchdog_(
              [this, limit]
              {
                  std::unique_lock lock(mutex_);
                  if (!done_changed_.wait_for(lock, limit, [this] { return done_; }))
                  {
                      std::fprintf(stderr,
                                   "HANG: %s did not finish within %lld "
                                   "s\n",
                                   what_.c_str(), static_cast<long long>(limit.count()));
                      std::abort();
                  }
              })
    {
    }
    ~HangGuard()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_one();
        watchdog_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread watchdog_;
};

} // namespace vorn::testing

#include "event_loop/run_loop.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn::event_loop
{

RunLoopSource::RunLoopSource(int order, std::function<void()> perform)
    : order_(order), perform_(std::move(perform))
{
}

void RunLoopSource::signal() noexcept
{
    // Sequentially consistent, like the flag operations of wake_up and perform_signalled: a pass
    // that clears the wake-up flag after wake_up found it set also sees this signal (and what the
    // signaller wrote before it, such as a queued task).
    signalled_.store(true);
}

void RunLoopSource::invalidate() noexcept
{
    valid_.store(false);
}

bool RunLoopSource::is_valid() const noexcept
{
    return valid_.load();
}

bool RunLoopSource::take_signal() noexcept
{
    return signalled_.exchange(false) && valid_.load();
}

RunLoop& RunLoop::main()
{
    static RunLoop loop;
    return loop;
}

RunLoop::RunLoop() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wake_fd_ < 0)
    {
        fatal("Could not create the main run loop's eventfd");
    }
}

RunLoop::~RunLoop()
{
    ::close(wake_fd_);
}

void RunLoop::add_source(std::shared_ptr<RunLoopSource> source)
{
    const std::lock_guard lock(sources_mutex_);
    const auto position =
        std::upper_bound(sources_.begin(), sources_.end(), source->order(),
                         [](int order, const auto& other) { return order < other->order(); });
    sources_.insert(position, std::move(source));
}

void RunLoop::remove_source(const RunLoopSource& source)
{
    const std::lock_guard lock(sources_mutex_);
    std::erase_if(sources_, [&](const auto& entry) { return entry.get() == &source; });
}

bool RunLoop::woken() const noexcept
{
    // Pairs with the exchange in wake_up.
    return woken_.load(std::memory_order_acquire);
}

void RunLoop::wake_up() noexcept
{
    // Until a pass clears the flag the eventfd is readable or about to be, so only the first
    // wake-up after a pass enters the kernel: an audio thread posting many tasks writes once.
    // The plain load first spares those later posts the locked exchange; being sequentially
    // consistent, like the source's signal before it and the pass's clearing store, a load that
    // still finds the flag set comes before that store, so the pass sees the signal.
    if (woken_.load() || woken_.exchange(true))
    {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) means the loop is already woken.
    [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

std::size_t RunLoop::perform_signalled()
{
    // Consume the wake-up before clearing the flag: a wake-up that finds the flag clear writes
    // again, so the eventfd is readable whenever a signal may be left for the next pass.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
    woken_.store(false);

    // A copy, so that a perform call may add or remove sources (closing a queue removes one).
    std::vector<std::shared_ptr<RunLoopSource>> sources;
    {
        const std::lock_guard lock(sources_mutex_);
        sources = sources_;
    }
    std::size_t performed = 0;
    for (const auto& source : sources)
    {
        if (source->take_signal())
        {
            source->perform_();
            ++performed;
        }
    }
    return performed;
}

} // namespace vorn::event_loop

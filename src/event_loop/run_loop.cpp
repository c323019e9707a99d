#include "event_loop/run_loop.hpp"

#include "event_loop/worker_threads.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <poll.h>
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
    // A worker thread may still be releasing an instance, which removes the instance's sources
    // from this loop, when the process exits (a host that quits right after releasing it): the
    // loop goes only after every worker task.
    struct MainLoop
    {
        ~MainLoop() { wait_for_worker_threads(); }
        RunLoop loop;
    };
    static MainLoop main_loop;
    return main_loop.loop;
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

WatchId RunLoop::add_timer(std::chrono::milliseconds period, std::function<void()> on_tick)
{
    auto watch = std::make_shared<Watch>();
    watch->id = next_watch_id_++;
    watch->period = period;
    watch->last_run = std::chrono::steady_clock::now();
    watch->callback = std::move(on_tick);
    watches_.push_back(watch);
    return watch->id;
}

WatchId RunLoop::add_fd_watch(int fd, std::function<void()> on_readable)
{
    if (fd < 0)
    {
        fatal("A run loop cannot watch a negative file descriptor");
    }
    auto watch = std::make_shared<Watch>();
    watch->id = next_watch_id_++;
    watch->fd = fd;
    watch->callback = std::move(on_readable);
    watches_.push_back(watch);
    return watch->id;
}

void RunLoop::remove_watch(WatchId id)
{
    const auto found = std::find_if(watches_.begin(), watches_.end(),
                                    [&](const auto& watch) { return watch->id == id; });
    if (found == watches_.end())
    {
        return;
    }
    // A pass that holds the watch in its copy sees the flag and skips it.
    (*found)->removed = true;
    const int fd = (*found)->fd;
    watches_.erase(found);
    if (fd >= 0 && !fd_watched(fd))
    {
        // A copy: a driver's host may connect or remove drivers while told.
        const auto links = drivers_;
        for (const auto& link : links)
        {
            std::erase(link->told, fd);
            if (std::erase(link->accepted, fd) > 0 && !link->removed)
            {
                link->driver->fd_removed(fd);
            }
        }
    }
}

void RunLoop::fire_due_timers(std::chrono::steady_clock::time_point now)
{
    announce_fds();
    poll_and_run_fds(0, false, true);
    run_timers(now);
}

void RunLoop::fd_ready(int fd)
{
    if (fd < 0)
    {
        // Timers keep -1 in place of an fd.
        return;
    }
    // A copy, so that a watch may add or remove watches (its own included) while it runs.
    const auto watches = watches_;
    for (const auto& watch : watches)
    {
        if (watch->fd == fd && !watch->removed)
        {
            watch->callback();
        }
    }
    announce_fds();
}

std::vector<int> RunLoop::watched_fds() const
{
    std::vector<int> fds;
    for (const auto& watch : watches_)
    {
        if (watch->fd >= 0 && std::find(fds.begin(), fds.end(), watch->fd) == fds.end())
        {
            fds.push_back(watch->fd);
        }
    }
    return fds;
}

void RunLoop::add_driver(RunLoopDriver& driver)
{
    auto link = std::make_shared<DriverLink>();
    link->driver = &driver;
    drivers_.push_back(std::move(link));
    announce_fds();
}

void RunLoop::remove_driver(RunLoopDriver& driver)
{
    std::erase_if(drivers_,
                  [&](const auto& link)
                  {
                      if (link->driver != &driver)
                      {
                          return false;
                      }
                      link->removed = true;
                      return true;
                  });
}

void RunLoop::announce_fds()
{
    // Copies throughout: a host told of an fd may call back into the plug-in, which may add or
    // remove watches and drivers, this one included, and announce again (each fd is marked told
    // before the call, so nothing is told twice).
    const auto links = drivers_;
    for (const auto& link : links)
    {
        for (const int fd : watched_fds())
        {
            if (link->removed)
            {
                break;
            }
            if (std::find(link->told.begin(), link->told.end(), fd) != link->told.end() ||
                !fd_watched(fd))
            {
                continue;
            }
            link->told.push_back(fd);
            if (!link->driver->fd_added(fd) || link->removed)
            {
                continue;
            }
            if (std::find(link->told.begin(), link->told.end(), fd) != link->told.end())
            {
                link->accepted.push_back(fd);
            }
            else
            {
                // Its last watch went while the host was taking it.
                link->driver->fd_removed(fd);
            }
        }
    }
}

bool RunLoop::fd_driven(int fd) const
{
    return std::any_of(drivers_.begin(), drivers_.end(),
                       [&](const auto& link) {
                           return std::find(link->accepted.begin(), link->accepted.end(), fd) !=
                                  link->accepted.end();
                       });
}

void RunLoop::run_once(std::chrono::milliseconds max_wait)
{
    using std::chrono::milliseconds;
    auto wait = std::max(max_wait, milliseconds(0));
    const auto due = next_timer_due();
    if (due != std::chrono::steady_clock::time_point::max())
    {
        // Rounded up: waking a little before the timer is due would only poll again.
        const auto until_due =
            std::chrono::ceil<milliseconds>(due - std::chrono::steady_clock::now());
        wait = std::clamp(until_due, milliseconds(0), wait);
    }
    const auto timeout_ms =
        std::min<milliseconds::rep>(wait.count(), std::numeric_limits<int>::max());
    poll_and_run_fds(static_cast<int>(timeout_ms), true, false);
    run_timers(std::chrono::steady_clock::now());
    perform_signalled();
}

bool RunLoop::fd_watched(int fd) const
{
    return std::any_of(watches_.begin(), watches_.end(),
                       [&](const auto& watch) { return watch->fd == fd; });
}

void RunLoop::poll_and_run_fds(int timeout_ms, bool with_wake_fd, bool undriven_only)
{
    std::vector<pollfd> entries;
    if (with_wake_fd)
    {
        entries.push_back({wake_fd_, POLLIN, 0});
    }
    for (const int fd : watched_fds())
    {
        if (!undriven_only || !fd_driven(fd))
        {
            entries.push_back({fd, POLLIN, 0});
        }
    }
    if (entries.empty() || ::poll(entries.data(), entries.size(), timeout_ms) <= 0)
    {
        // Nothing ready, or interrupted by a signal: the next pass polls again.
        return;
    }
    // The wake fd, first when polled, is consumed by perform_signalled.
    const std::size_t first_watched = with_wake_fd ? 1 : 0;
    for (std::size_t i = first_watched; i < entries.size(); ++i)
    {
        // A hung-up or failed fd runs its watches too, so that their owner sees the error and
        // removes them; an invalid one (POLLNVAL) is its owner's mistake and runs nothing.
        if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            fd_ready(entries[i].fd);
        }
    }
}

void RunLoop::run_timers(std::chrono::steady_clock::time_point now)
{
    const auto watches = watches_;
    for (const auto& watch : watches)
    {
        if (watch->fd < 0 && !watch->removed && now - watch->last_run >= watch->period * 3 / 4)
        {
            watch->last_run = now;
            watch->callback();
        }
    }
}

std::chrono::steady_clock::time_point RunLoop::next_timer_due() const
{
    auto due = std::chrono::steady_clock::time_point::max();
    for (const auto& watch : watches_)
    {
        if (watch->fd < 0)
        {
            due = std::min(due, watch->last_run + watch->period * 3 / 4);
        }
    }
    return due;
}

} // namespace vorn::event_loop

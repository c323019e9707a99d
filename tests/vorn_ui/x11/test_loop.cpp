#include "test_loop.hpp"

#include <poll.h>

#include <algorithm>
#include <limits>

namespace x11_tests
{

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TestLoop::Id TestLoop::add_timer(milliseconds period, std::function<void()> on_tick)
{
    watches_.push_back(std::make_shared<Watch>(
        Watch{next_id_++, -1, period, steady_clock::now(), std::move(on_tick)}));
    return watches_.back()->id;
}

TestLoop::Id TestLoop::add_fd_watch(int fd, std::function<void()> on_readable)
{
    watches_.push_back(
        std::make_shared<Watch>(Watch{next_id_++, fd, {}, {}, std::move(on_readable)}));
    return watches_.back()->id;
}

void TestLoop::remove(Id id)
{
    for (const auto& watch : watches_)
    {
        // A pass that holds the watch in its copy sees the flag and skips it.
        watch->removed = watch->removed || watch->id == id;
    }
    std::erase_if(watches_, [&](const auto& watch) { return watch->id == id; });
}

std::vector<int> TestLoop::watched_fds() const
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

void TestLoop::run_once(milliseconds max_wait)
{
    auto wait = std::max(max_wait, milliseconds(0));
    for (const auto& watch : watches_)
    {
        if (watch->fd < 0)
        {
            // Rounded up: waking a little before the timer is due would only poll again.
            const auto until_due = std::chrono::ceil<milliseconds>(watch->last_run + watch->period -
                                                                   steady_clock::now());
            wait = std::clamp(until_due, milliseconds(0), wait);
        }
    }
    std::vector<pollfd> entries;
    for (const int fd : watched_fds())
    {
        entries.push_back({fd, POLLIN, 0});
    }
    const auto timeout_ms = static_cast<int>(
        std::min<milliseconds::rep>(wait.count(), std::numeric_limits<int>::max()));
    if (watches_.empty())
    {
        return;
    }
    if (entries.empty())
    {
        // Only timers: wait for the next one.
        ::poll(nullptr, 0, timeout_ms);
    }
    else if (::poll(entries.data(), entries.size(), timeout_ms) > 0)
    {
        // A copy, so that a watch may add or remove watches (its own included) while it runs.
        const auto watches = watches_;
        for (const pollfd& entry : entries)
        {
            // A hung-up fd runs its watches too, so that their owner sees the error.
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            {
                continue;
            }
            for (const auto& watch : watches)
            {
                if (watch->fd == entry.fd && !watch->removed)
                {
                    watch->callback();
                }
            }
        }
    }
    const auto now = steady_clock::now();
    const auto watches = watches_;
    for (const auto& watch : watches)
    {
        if (watch->fd < 0 && !watch->removed && now - watch->last_run >= watch->period)
        {
            watch->last_run = now;
            watch->callback();
        }
    }
}

bool TestLoop::pump_until(const std::function<bool()>& done, int max_passes, milliseconds wait)
{
    for (int pass = 0; pass < max_passes; ++pass)
    {
        if (done())
        {
            return true;
        }
        run_once(wait);
    }
    return done();
}

} // namespace x11_tests

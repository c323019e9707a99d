/*
 * Implements a scripted CLAP host. The constructor fills the host record, plus one record for each
 * offered extension, with captureless lambdas. Each lambda recovers the TestHost from host_data,
 * counts its call and runs any installed script. get_extension records every query and answers
 * only ids in the offered set. A main loop is simulated by pump, which serves a pending
 * request_callback, polls the registered fds without waiting and fires due timers; pump_until and
 * pump_until_idle repeat it. Scripts run through run_callback_script and run_loop_script, which
 * copy the script before calling it and track re-entry.
 */
#include "test_host.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <poll.h>

namespace test_host
{

// The constructing thread is taken as the main thread. The thread checks and the request_callback
// path compare against it, so the host must be built on the thread that later calls pump.
TestHost::TestHost()
    : offered_{abi::CLAP_EXT_GUI,
               abi::CLAP_EXT_LATENCY,
               abi::CLAP_EXT_PARAMS,
               abi::CLAP_EXT_VOICE_INFO,
               abi::CLAP_EXT_THREAD_CHECK,
               abi::CLAP_EXT_TIMER_SUPPORT,
               abi::CLAP_EXT_POSIX_FD_SUPPORT},
      main_thread_(std::this_thread::get_id())
{
    host_.clap_version = abi::CLAP_VERSION;
    host_.host_data = this;
    host_.name = "vorn test host";
    host_.vendor = "vorn";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = &TestHost::get_extension;
    host_.request_restart = [](const abi::clap_host* h)
    {
        ++self(h).request_restart_calls;
        self(h).run_callback_script(Callback::RequestRestart);
    };
    host_.request_process = [](const abi::clap_host* h) { ++self(h).request_process_calls; };
    host_.request_callback = [](const abi::clap_host* h)
    {
        TestHost& host = self(h);
        ++host.request_callback_calls;
        // On the main thread with serve_at_once_ set, on_main_thread is called inside the request,
        // from run_callback_script after the script runs. Otherwise the flag is set and the next
        // pump serves it.
        const abi::clap_plugin* serve =
            std::this_thread::get_id() == host.main_thread_ ? host.serve_at_once_ : nullptr;
        if (serve == nullptr)
        {
            host.callback_requested_ = true;
        }
        host.run_callback_script(Callback::RequestCallback, serve);
    };

    gui_.resize_hints_changed = [](const abi::clap_host*) {};
    gui_.request_resize = [](const abi::clap_host* h, std::uint32_t width, std::uint32_t height)
    {
        TestHost& host = self(h);
        ++host.request_resize_calls;
        if (std::this_thread::get_id() != host.main_thread_)
        {
            ++host.request_resize_off_main_thread;
        }
        host.last_resize_width = width;
        host.last_resize_height = height;
        {
            // The list of sizes is locked because request_resize may arrive from any thread, as
            // the off-main-thread count records.
            const std::lock_guard lock(host.resize_mutex_);
            host.resize_sizes_.emplace_back(width, height);
        }
        // A copy of the hook is taken before calling it, so the hook may replace itself.
        if (const std::function<void()> during = host.during_resize_)
        {
            during();
        }
        // With resize_answer_ false the plug-in gets false and agreed_resize_ is not called,
        // though the call is still counted and its size recorded.
        if (host.resize_answer_ && host.agreed_resize_)
        {
            host.agreed_resize_(width, height);
        }
        return host.resize_answer_;
    };
    gui_.request_show = [](const abi::clap_host*) { return false; };
    gui_.request_hide = [](const abi::clap_host*) { return false; };
    gui_.closed = [](const abi::clap_host*, bool) {};

    latency_.changed = [](const abi::clap_host* h)
    {
        TestHost& host = self(h);
        ++host.latency_changed_calls;
        // Counts the latency changes that arrive while no activate call is in progress;
        // PluginInstance::activate sets the flag around its call.
        if (!host.inside_activate)
        {
            ++host.latency_changed_outside_activate;
        }
        host.run_callback_script(Callback::LatencyChanged);
    };

    params_.rescan = [](const abi::clap_host* h, abi::clap_param_rescan_flags flags)
    {
        ++self(h).params_rescan_calls;
        self(h).last_rescan_flags = flags;
        self(h).run_callback_script(Callback::ParamsRescan);
    };
    params_.clear = [](const abi::clap_host* h, abi::clap_id, abi::clap_param_clear_flags)
    { ++self(h).params_clear_calls; };
    params_.request_flush = [](const abi::clap_host* h)
    {
        ++self(h).request_flush_calls;
        self(h).run_callback_script(Callback::RequestFlush);
    };

    voice_info_.changed = [](const abi::clap_host* h)
    {
        ++self(h).voice_info_changed_calls;
        self(h).run_callback_script(Callback::VoiceInfoChanged);
    };

    thread_check_.is_main_thread = [](const abi::clap_host* h)
    {
        TestHost& host = self(h);
        ++host.thread_check_calls;
        // Read before the script runs: it may destroy the instance, and a host answers what it
        // knew when it was asked.
        const bool main = std::this_thread::get_id() == host.main_thread_;
        host.run_callback_script(Callback::IsMainThread);
        return main;
    };
    // Any thread other than the main thread counts as the audio thread.
    thread_check_.is_audio_thread = [](const abi::clap_host* h)
    { return std::this_thread::get_id() != self(h).main_thread_; };

    timer_support_.register_timer =
        [](const abi::clap_host* h, std::uint32_t period_ms, abi::clap_id* timer_id)
    {
        // A null out-pointer fails before the refusal check, so the loop script does not run for
        // it.
        if (timer_id == nullptr)
        {
            return false;
        }
        TestHost& host = self(h);
        // A refused registration still runs the loop script, so the script sees every attempt.
        if (host.refuse_timers_)
        {
            host.run_loop_script(LoopCall::RegisterTimer, -1);
            return false;
        }
        *timer_id = host.next_timer_id_++;
        host.timers_.push_back({*timer_id, period_ms, std::chrono::steady_clock::now()});
        host.run_loop_script(LoopCall::RegisterTimer, -1);
        return true;
    };
    timer_support_.unregister_timer = [](const abi::clap_host* h, abi::clap_id timer_id)
    {
        // Answers whether any registration with that id existed; an unknown id answers false but
        // still runs the loop script.
        const bool found = std::erase_if(self(h).timers_, [&](const TimerRegistration& timer)
                                         { return timer.id == timer_id; }) > 0;
        self(h).run_loop_script(LoopCall::UnregisterTimer, -1);
        return found;
    };

    posix_fd_support_.register_fd =
        [](const abi::clap_host* h, int fd, abi::clap_posix_fd_flags flags)
    {
        TestHost& host = self(h);
        auto& fds = host.fds_;
        // A second registration of an fd that is already present is refused, as is every fd while
        // refuse_fds_ is set.
        if (host.refuse_fds_ ||
            std::any_of(fds.begin(), fds.end(), [&](const auto& entry) { return entry.fd == fd; }))
        {
            host.run_loop_script(LoopCall::RegisterFd, fd);
            return false;
        }
        fds.push_back({fd, flags});
        host.run_loop_script(LoopCall::RegisterFd, fd);
        return true;
    };
    posix_fd_support_.modify_fd =
        [](const abi::clap_host* h, int fd, abi::clap_posix_fd_flags flags)
    {
        // modify_fd runs no loop script, unlike the other fd and timer calls.
        for (FdRegistration& entry : self(h).fds_)
        {
            if (entry.fd == fd)
            {
                entry.flags = flags;
                return true;
            }
        }
        return false;
    };
    posix_fd_support_.unregister_fd = [](const abi::clap_host* h, int fd)
    {
        const bool found = std::erase_if(self(h).fds_, [&](const FdRegistration& entry)
                                         { return entry.fd == fd; }) > 0;
        self(h).run_loop_script(LoopCall::UnregisterFd, fd);
        return found;
    };
}

// Nulls one function pointer of the timer or fd support record by its name; an unknown name throws
// instead of doing nothing.
void TestHost::remove_loop_function(std::string_view name)
{
    if (name == "register_timer")
    {
        timer_support_.register_timer = nullptr;
    }
    else if (name == "unregister_timer")
    {
        timer_support_.unregister_timer = nullptr;
    }
    else if (name == "register_fd")
    {
        posix_fd_support_.register_fd = nullptr;
    }
    else if (name == "modify_fd")
    {
        posix_fd_support_.modify_fd = nullptr;
    }
    else if (name == "unregister_fd")
    {
        posix_fd_support_.unregister_fd = nullptr;
    }
    else
    {
        throw std::invalid_argument("no such loop function");
    }
}

int TestHost::pump(const abi::clap_plugin* plugin)
{
    // Both records are fetched on each pass. A missing record skips the matching plug-in calls,
    // but fds are still polled and timers still marked as run.
    const auto* fd_support = static_cast<const abi::clap_plugin_posix_fd_support*>(
        plugin->get_extension(plugin, abi::CLAP_EXT_POSIX_FD_SUPPORT));
    const auto* timer_support = static_cast<const abi::clap_plugin_timer_support*>(
        plugin->get_extension(plugin, abi::CLAP_EXT_TIMER_SUPPORT));
    int called = 0;
    // A host calls on_main_thread soon after request_callback, from its main loop.
    if (callback_requested_.exchange(false))
    {
        plugin->on_main_thread(plugin);
        ++called;
    }

    // Copies, checked against the current registrations before each call: a callback may
    // unregister anything, its own registration included.
    std::vector<pollfd> polled;
    for (const FdRegistration& entry : fds_)
    {
        polled.push_back({entry.fd, POLLIN, 0});
    }
    // A timeout of 0 only checks readiness, so this pass never blocks.
    if (!polled.empty() && ::poll(polled.data(), polled.size(), 0) > 0)
    {
        for (const pollfd& entry : polled)
        {
            const bool registered = std::any_of(fds_.begin(), fds_.end(),
                                                [&](const auto& fd) { return fd.fd == entry.fd; });
            if (!registered || fd_support == nullptr)
            {
                continue;
            }
            abi::clap_posix_fd_flags flags = 0;
            if ((entry.revents & POLLIN) != 0)
            {
                flags |= abi::CLAP_POSIX_FD_READ;
            }
            // Hang-up and error both map to the error flag; write readiness is never asked for, so
            // it is never reported.
            if ((entry.revents & (POLLHUP | POLLERR)) != 0)
            {
                flags |= abi::CLAP_POSIX_FD_ERROR;
            }
            // Revents with neither bit set, such as POLLNVAL for a closed fd, produce no call.
            if (flags != 0)
            {
                fd_support->on_fd(plugin, entry.fd, flags);
                ++called;
            }
        }
    }

    const auto now = std::chrono::steady_clock::now();
    std::vector<abi::clap_id> due;
    for (TimerRegistration& timer : timers_)
    {
        // A timer is due once a full period has passed since it last fired. last_run is set to now
        // rather than advanced by one period, so a late pump fires it only once. Example: with a
        // 10 ms period pumped 25 ms after last_run, it fires once and is next due 10 ms after this
        // pump.
        if (now - timer.last_run >= std::chrono::milliseconds(timer.period_ms))
        {
            timer.last_run = now;
            due.push_back(timer.id);
        }
    }
    // Due ids are collected first and fired afterwards, because on_timer may change timers_ and
    // would otherwise do so while it is being iterated.
    for (const abi::clap_id id : due)
    {
        const bool registered = std::any_of(timers_.begin(), timers_.end(),
                                            [&](const auto& timer) { return timer.id == id; });
        if (registered && timer_support != nullptr)
        {
            timer_support->on_timer(plugin, id);
            ++called;
        }
    }
    // The number of plug-in calls lets pump_until_idle stop once a pass does nothing.
    return called;
}

bool TestHost::pump_until(const abi::clap_plugin* plugin, const std::function<bool()>& done,
                          std::chrono::milliseconds limit)
{
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + limit;
    // done is checked before every wait, so a condition that is already true returns true without
    // pumping.
    while (!done())
    {
        const auto now = steady_clock::now();
        if (now >= deadline)
        {
            return false;
        }
        // Waits for a registered fd, at most until the next timer is due or the limit.
        auto wake = deadline;
        for (const TimerRegistration& timer : timers_)
        {
            // wake becomes the earliest of the deadline and each timer's next due time; an overdue
            // timer makes the wait zero.
            wake = std::min(wake, timer.last_run + milliseconds(timer.period_ms));
        }
        // The wait is rounded up to whole milliseconds, so poll does not wake just before a timer
        // is due. It is clamped below at zero, and below int's maximum for poll's timeout.
        const auto wait =
            std::chrono::ceil<milliseconds>(std::max(wake - now, steady_clock::duration::zero()));
        std::vector<pollfd> polled;
        for (const FdRegistration& entry : fds_)
        {
            polled.push_back({entry.fd, POLLIN, 0});
        }
        // The result is ignored because pump polls again itself; with no fds registered this call
        // only sleeps.
        static_cast<void>(::poll(polled.data(), polled.size(),
                                 static_cast<int>(std::min<milliseconds::rep>(
                                     wait.count(), std::numeric_limits<int>::max()))));
        pump(plugin);
    }
    return true;
}

void TestHost::run_loop_script(LoopCall call, int fd)
{
    // A loop function called from inside the script does not run the script again.
    if (in_loop_script_ || !loop_script_)
    {
        return;
    }
    in_loop_script_ = true;
    // A copy: the script may replace itself.
    const std::function<void(LoopCall, int)> script = loop_script_;
    script(call, fd);
    in_loop_script_ = false;
}

void TestHost::run_callback_script(Callback callback, const abi::clap_plugin* serve)
{
    // in_progress_ holds one atomic counter per callback kind; at throws when a Callback value has
    // no slot.
    std::atomic<int>& in_progress = in_progress_.at(static_cast<std::size_t>(callback));
    // A callback entered again while it is already running is counted as nested, but unlike a loop
    // script it still runs the script.
    if (in_progress.fetch_add(1) > 0)
    {
        ++nested_callbacks;
    }
    // A copy: the script may replace itself.
    if (const std::function<void(Callback)> script = during_callback_)
    {
        script(callback);
    }
    if (serve != nullptr)
    {
        serve->on_main_thread(serve);
    }
    --in_progress;
}

std::optional<int> TestHost::pump_until_idle(const abi::clap_plugin* plugin, int max_passes)
{
    // Answers the number of passes that did work before the first idle pass: 0 when nothing was
    // pending, or 1 when one pass did work and the next did none. Answers nullopt when all
    // max_passes passes did work.
    for (int passes = 0; passes < max_passes; ++passes)
    {
        if (pump(plugin) == 0)
        {
            return passes;
        }
    }
    return std::nullopt;
}

TestHost& TestHost::self(const abi::clap_host* host)
{
    return *static_cast<TestHost*>(host->host_data);
}

const void* TestHost::get_extension(const abi::clap_host* host, const char* id)
{
    TestHost& test_host = self(host);
    // Every query is recorded, whether offered or not, before the offer check.
    test_host.queried_.emplace_back(id);
    // An id outside the offered set answers null even though this host has a record for it.
    if (test_host.offered_.count(id) == 0)
    {
        return nullptr;
    }
    if (std::strcmp(id, abi::CLAP_EXT_GUI) == 0)
    {
        return &test_host.gui_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_LATENCY) == 0)
    {
        return &test_host.latency_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_PARAMS) == 0)
    {
        return &test_host.params_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_VOICE_INFO) == 0)
    {
        return &test_host.voice_info_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_THREAD_CHECK) == 0)
    {
        return &test_host.thread_check_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_TIMER_SUPPORT) == 0)
    {
        return &test_host.timer_support_;
    }
    if (std::strcmp(id, abi::CLAP_EXT_POSIX_FD_SUPPORT) == 0)
    {
        return &test_host.posix_fd_support_;
    }
    // An offered id that has no record here also answers null.
    return nullptr;
}

} // namespace test_host

#pragma once

// The host side of the CLAP ABI for tests: a clap_host record that offers the host extensions the
// wrapper asks for (gui, latency, params, voice-info, thread-check, timer-support,
// posix-fd-support) and counts every call the plug-in makes into it. Calls that may come from the
// audio thread only touch atomics, so they neither allocate nor lock. Timers and file descriptors
// are recorded and served by pump, as a host's main loop serves them; pump also calls
// on_main_thread after request_callback.

#include "wrapper/clap/abi/all.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_host
{

namespace abi = vorn::wrapper::clap::abi;

class TestHost
{
public:
    // The thread that builds the host is its main thread.
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    [[nodiscard]] const abi::clap_host* clap_host() const { return &host_; }

    // Which host extensions get_extension answers; all seven by default.
    void offer_only(std::set<std::string> extension_ids) { offered_ = std::move(extension_ids); }
    // Breaks the host record for the fatal-error paths: a null get_extension entry.
    void remove_get_extension() { host_.get_extension = nullptr; }
    // Breaks one host extension record: a null request_flush in the params extension.
    void remove_params_request_flush() { params_.request_flush = nullptr; }
    // Breaks one host extension record: a null request_resize in the GUI extension.
    void remove_gui_request_resize() { gui_.request_resize = nullptr; }
    // Breaks the timer or fd support record: a null entry for the function of that name
    // ("register_timer", "unregister_timer", "register_fd", "modify_fd" or "unregister_fd").
    void remove_loop_function(std::string_view name);
    // What the host's request_resize answers.
    void set_resize_answer(bool answer) { resize_answer_ = answer; }
    // Called with each size request_resize agrees to, as a host resizes its window for the editor.
    void on_agreed_resize(std::function<void(std::uint32_t, std::uint32_t)> resize)
    {
        agreed_resize_ = std::move(resize);
    }
    // Called inside request_resize before the host answers, as a host that runs its loop there or
    // closes the editor (the user closed its window while a resize was pending).
    void on_request_resize(std::function<void()> during) { during_resize_ = std::move(during); }
    // A timer or fd registration or unregistration of the plug-in's.
    enum class LoopCall
    {
        RegisterTimer,
        UnregisterTimer,
        RegisterFd,
        UnregisterFd,
    };
    // Runs inside every timer and fd registration and unregistration, once the host took (or
    // refused, or dropped) it and before it answers, with the fd (-1 for a timer): a host that
    // calls back into the plug-in from there. The calls the script itself causes do not run it
    // again.
    void inside_loop_calls(std::function<void(LoopCall, int fd)> script)
    {
        loop_script_ = std::move(script);
    }
    // Makes register_fd or register_timer answer false from now on, as a host that will not
    // watch (or time) anything more.
    void refuse_fds(bool refuse) { refuse_fds_ = refuse; }
    void refuse_timers(bool refuse) { refuse_timers_ = refuse; }
    // Makes another thread the host's main thread, as the thread-check extension reports it.
    void set_main_thread(std::thread::id id) { main_thread_ = id; }

    // The host calls a test may script: the two callbacks of the clap_host record and the
    // extension calls that a host may answer by calling back in.
    enum class Callback
    {
        RequestRestart,
        RequestCallback,
        // clap_host_params
        RequestFlush,
        ParamsRescan,
        // clap_host_latency
        LatencyChanged,
        // clap_host_thread_check
        IsMainThread,
        // clap_host_voice_info
        VoiceInfoChanged,
    };
    static constexpr std::size_t callback_kinds = 7;
    // Runs inside each of those calls after it was counted, on the thread that made it, for a
    // host that answers at once (restarts, loads a state, runs its loop or destroys the instance
    // right there). The thread check is asked from the audio thread too: a script that is set
    // while the plug-in processes elsewhere must look at the thread it runs on. Set it while the
    // plug-in makes no such call.
    void during_callback(std::function<void(Callback)> script)
    {
        during_callback_ = std::move(script);
    }
    // Makes request_callback made on the main thread call `plugin`'s on_main_thread right
    // inside it (after the script), as a host that serves callbacks at once: nothing is left for
    // pump then. Requests from other threads still wait for pump. Null undoes it. Not with a
    // script that destroys the instance.
    void serve_callbacks_at_once(const abi::clap_plugin* plugin) { serve_at_once_ = plugin; }
    // Callbacks that came while the same callback was in progress (the plug-in called it nested
    // in itself).
    std::atomic<int> nested_callbacks{0};
    // Calls of the thread-check extension's is_main_thread.
    std::atomic<int> thread_check_calls{0};

    // Every size request_resize was asked for, in order.
    [[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_sizes() const
    {
        const std::lock_guard lock(resize_mutex_);
        return resize_sizes_;
    }

    // Extension ids the plug-in asked for, in order (main thread only).
    [[nodiscard]] const std::vector<std::string>& queried_extensions() const { return queried_; }

    // A timer the plug-in registered (timer-support), with its next due time.
    struct TimerRegistration
    {
        abi::clap_id id = abi::CLAP_INVALID_ID;
        std::uint32_t period_ms = 0;
        std::chrono::steady_clock::time_point last_run;
    };
    // A file descriptor the plug-in registered (posix-fd-support).
    struct FdRegistration
    {
        int fd = -1;
        abi::clap_posix_fd_flags flags = 0;
    };
    // What is registered now (main thread only).
    [[nodiscard]] const std::vector<TimerRegistration>& timers() const { return timers_; }
    [[nodiscard]] const std::vector<FdRegistration>& fds() const { return fds_; }

    // One pass of the host's main loop for `plugin`: on_fd for every registered fd that is
    // readable (or failed) now, then on_timer for every timer whose period has passed since it
    // was registered or last fired. A registration that a callback removed is not called again.
    // Returns how many callbacks it made. Main thread.
    int pump(const abi::clap_plugin* plugin);
    // Waits for the registered fds or the next due timer and pumps, until `done` holds (true) or
    // `limit` has passed (false). Main thread.
    bool pump_until(const abi::clap_plugin* plugin, const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Pumps without waiting until a pass makes no callback, as a host that runs its loop until
    // nothing is pending (inside a callback of its own, say): the passes that made callbacks, or
    // none when `max_passes` of them did not get there. Main thread.
    [[nodiscard]] std::optional<int> pump_until_idle(const abi::clap_plugin* plugin,
                                                     int max_passes);

    std::atomic<int> request_restart_calls{0};
    std::atomic<int> request_process_calls{0};
    std::atomic<int> request_callback_calls{0};
    std::atomic<int> latency_changed_calls{0};
    // CLAP allows the latency extension's changed() only inside activate: PluginInstance marks
    // its activate calls, and calls made outside them are counted here as well.
    std::atomic<bool> inside_activate{false};
    std::atomic<int> latency_changed_outside_activate{0};
    std::atomic<int> params_rescan_calls{0};
    std::atomic<std::uint32_t> last_rescan_flags{0};
    std::atomic<int> params_clear_calls{0};
    std::atomic<int> request_flush_calls{0};
    std::atomic<int> request_resize_calls{0};
    // request_resize calls made on any other thread than the host's main thread.
    std::atomic<int> request_resize_off_main_thread{0};
    std::atomic<std::uint32_t> last_resize_width{0};
    std::atomic<std::uint32_t> last_resize_height{0};
    std::atomic<int> voice_info_changed_calls{0};

private:
    static TestHost& self(const abi::clap_host* host);
    void run_loop_script(LoopCall call, int fd);
    static const void* get_extension(const abi::clap_host* host, const char* id);
    // Counts nesting and runs the script inside `callback`; then, inside it still, serves
    // `serve`'s main-thread callback when given.
    void run_callback_script(Callback callback, const abi::clap_plugin* serve = nullptr);

    abi::clap_host host_{};
    abi::clap_host_gui gui_{};
    abi::clap_host_latency latency_{};
    abi::clap_host_params params_{};
    abi::clap_host_voice_info voice_info_{};
    abi::clap_host_thread_check thread_check_{};
    abi::clap_host_timer_support timer_support_{};
    abi::clap_host_posix_fd_support posix_fd_support_{};
    std::set<std::string> offered_;
    std::vector<std::string> queried_;
    std::thread::id main_thread_;
    bool resize_answer_ = true;
    std::function<void(std::uint32_t, std::uint32_t)> agreed_resize_;
    std::function<void()> during_resize_;
    std::function<void(LoopCall, int)> loop_script_;
    bool in_loop_script_ = false;
    bool refuse_fds_ = false;
    bool refuse_timers_ = false;
    std::function<void(Callback)> during_callback_;
    const abi::clap_plugin* serve_at_once_ = nullptr;
    // Per Callback kind, the calls in progress.
    std::array<std::atomic<int>, callback_kinds> in_progress_{};
    std::atomic<bool> callback_requested_{false};
    mutable std::mutex resize_mutex_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_sizes_;
    std::vector<TimerRegistration> timers_;
    abi::clap_id next_timer_id_ = 1;
    std::vector<FdRegistration> fds_;
};

} // namespace test_host

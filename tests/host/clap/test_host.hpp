#pragma once

// The host side of the CLAP ABI for tests: a clap_host record that offers the host extensions the
// wrapper asks for (gui, latency, params, voice-info, thread-check) and counts every call the
// plug-in makes into it. Calls that may come from the audio thread only touch atomics, so they
// neither allocate nor lock.

#include "wrapper/clap/abi/all.hpp"

#include <atomic>
#include <set>
#include <string>
#include <thread>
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

    // Which host extensions get_extension answers; all five by default.
    void offer_only(std::set<std::string> extension_ids) { offered_ = std::move(extension_ids); }
    // Breaks the host record for the fatal-error paths: a null get_extension entry.
    void remove_get_extension() { host_.get_extension = nullptr; }
    // Breaks one host extension record: a null request_flush in the params extension.
    void remove_params_request_flush() { params_.request_flush = nullptr; }
    // Breaks one host extension record: a null request_resize in the GUI extension.
    void remove_gui_request_resize() { gui_.request_resize = nullptr; }
    // What the host's request_resize answers.
    void set_resize_answer(bool answer) { resize_answer_ = answer; }
    // Makes another thread the host's main thread, as the thread-check extension reports it.
    void set_main_thread(std::thread::id id) { main_thread_ = id; }

    // Extension ids the plug-in asked for, in order (main thread only).
    [[nodiscard]] const std::vector<std::string>& queried_extensions() const { return queried_; }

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
    std::atomic<std::uint32_t> last_resize_width{0};
    std::atomic<std::uint32_t> last_resize_height{0};
    std::atomic<int> voice_info_changed_calls{0};

private:
    static TestHost& self(const abi::clap_host* host);
    static const void* get_extension(const abi::clap_host* host, const char* id);

    abi::clap_host host_{};
    abi::clap_host_gui gui_{};
    abi::clap_host_latency latency_{};
    abi::clap_host_params params_{};
    abi::clap_host_voice_info voice_info_{};
    abi::clap_host_thread_check thread_check_{};
    std::set<std::string> offered_;
    std::vector<std::string> queried_;
    std::thread::id main_thread_;
    bool resize_answer_ = true;
};

} // namespace test_host

#include "test_host.hpp"

#include <cstring>

namespace test_host
{

TestHost::TestHost()
    : offered_{abi::CLAP_EXT_GUI, abi::CLAP_EXT_LATENCY, abi::CLAP_EXT_PARAMS,
               abi::CLAP_EXT_VOICE_INFO, abi::CLAP_EXT_THREAD_CHECK},
      main_thread_(std::this_thread::get_id())
{
    host_.clap_version = abi::CLAP_VERSION;
    host_.host_data = this;
    host_.name = "vorn test host";
    host_.vendor = "vorn";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = &TestHost::get_extension;
    host_.request_restart = [](const abi::clap_host* h) { ++self(h).request_restart_calls; };
    host_.request_process = [](const abi::clap_host* h) { ++self(h).request_process_calls; };
    host_.request_callback = [](const abi::clap_host* h) { ++self(h).request_callback_calls; };

    gui_.resize_hints_changed = [](const abi::clap_host*) {};
    gui_.request_resize = [](const abi::clap_host* h, std::uint32_t width, std::uint32_t height)
    {
        TestHost& host = self(h);
        ++host.request_resize_calls;
        host.last_resize_width = width;
        host.last_resize_height = height;
        return host.resize_answer_;
    };
    gui_.request_show = [](const abi::clap_host*) { return false; };
    gui_.request_hide = [](const abi::clap_host*) { return false; };
    gui_.closed = [](const abi::clap_host*, bool) {};

    latency_.changed = [](const abi::clap_host* h)
    {
        TestHost& host = self(h);
        ++host.latency_changed_calls;
        if (!host.inside_activate)
        {
            ++host.latency_changed_outside_activate;
        }
    };

    params_.rescan = [](const abi::clap_host* h, abi::clap_param_rescan_flags flags)
    {
        ++self(h).params_rescan_calls;
        self(h).last_rescan_flags = flags;
    };
    params_.clear = [](const abi::clap_host* h, abi::clap_id, abi::clap_param_clear_flags)
    { ++self(h).params_clear_calls; };
    params_.request_flush = [](const abi::clap_host* h) { ++self(h).request_flush_calls; };

    voice_info_.changed = [](const abi::clap_host* h) { ++self(h).voice_info_changed_calls; };

    thread_check_.is_main_thread = [](const abi::clap_host* h)
    { return std::this_thread::get_id() == self(h).main_thread_; };
    thread_check_.is_audio_thread = [](const abi::clap_host* h)
    { return std::this_thread::get_id() != self(h).main_thread_; };
}

TestHost& TestHost::self(const abi::clap_host* host)
{
    return *static_cast<TestHost*>(host->host_data);
}

const void* TestHost::get_extension(const abi::clap_host* host, const char* id)
{
    TestHost& test_host = self(host);
    test_host.queried_.emplace_back(id);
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
    return nullptr;
}

} // namespace test_host

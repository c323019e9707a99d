#pragma once

// One plug-in loaded through its CLAP entry with the test host's loader, set up and driven the way
// a host drives it: parameters flushed before activation, then process calls on the audio thread,
// and on_main_thread on the main thread after the plug-in asked for it with request_callback.

#include "bench_setup.hpp"
#include "main_thread_runner.hpp"
#include "tests/host/clap/audio_buffers.hpp"
#include "tests/host/clap/clap_library.hpp"
#include "tests/host/clap/event_lists.hpp"
#include "tests/host/clap/test_host.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench
{

// A parameter value as CLAP hosts give it: the step index for stepped parameters, else 0 to 1.
struct ParamSetting
{
    std::string_view id;
    double clap_value = 0.0;
};

class ClapSession
{
public:
    // Main thread: loads the library and creates its (only) plug-in; throws std::runtime_error on
    // failure.
    explicit ClapSession(const std::string& bundle);
    // Main thread, after stop_processing: deactivates and destroys the plug-in.
    ~ClapSession();
    ClapSession(const ClapSession&) = delete;
    ClapSession& operator=(const ClapSession&) = delete;

    // Main thread, before activate: applies the settings through the params extension's flush.
    void set_params(std::span<const ParamSetting> settings);
    // The value the plug-in now holds for `id`, as it displays it.
    [[nodiscard]] std::string param_text(std::string_view id) const;
    // The ids of the parameters a host may automate smoothly: automatable, and neither stepped,
    // hidden, read-only nor the bypass. In the plug-in's order.
    [[nodiscard]] std::vector<std::uint32_t> continuous_params() const;
    // Main thread: activates at SAMPLE_RATE for blocks of `block_samples` with buffers for every
    // audio port.
    void activate(std::uint32_t block_samples = BLOCK_SAMPLES);
    // Audio thread.
    void start_processing();
    void stop_processing();

    // Audio thread: copies the next block of `noise` into every input channel.
    template <class Noise>
    void fill_inputs(Noise& noise)
    {
        for (std::uint32_t port = 0; port < buffers_->input_count(); ++port)
        {
            for (std::uint32_t channel = 0; channel < buffers_->inputs()[port].channel_count;
                 ++channel)
            {
                noise.copy_to(port * 2 + channel, buffers_->input(port, channel));
            }
        }
        noise.advance(buffers_->frames());
    }
    // Audio thread: one process call (an empty event list when `events` is null); throws when the
    // plug-in answers an error.
    void process(const test_host::InputEvents* events);

    // Main thread: opens the plug-in's editor in a window of the Xvfb server that the X11 test
    // support starts, served from then on like a host's main loop serves it (its timer and X
    // connection), and hides it at once unless `shown` (a hidden editor draws nothing); closed
    // before the plug-in is deactivated. Throws when it cannot.
    void open_editor(bool shown);

    // Widest channel count of any input or output port.
    [[nodiscard]] std::uint32_t max_channels() const { return max_channels_; }

private:
    [[nodiscard]] std::uint32_t param_id(std::string_view id) const;
    // Main thread: on_main_thread when request_callback was called since the last time.
    void serve_main_thread();

    test_host::TestHost host_;
    test_host::ClapLibrary library_;
    const vorn::wrapper::clap::abi::clap_plugin* plugin_ = nullptr;
    std::unique_ptr<test_host::AudioBuffers> buffers_;
    const test_host::InputEvents no_events_;
    test_host::OutputEvents out_events_;
    std::unique_ptr<MainThreadService> service_;
    // The request_callback count answered last; main thread only.
    int served_callbacks_ = 0;
    // The host's side of an open editor: its own X client with the parent window.
    struct EditorHost;
    std::unique_ptr<EditorHost> editor_;
    std::int64_t steady_time_ = 0;
    std::uint32_t max_channels_ = 0;
    bool active_ = false;
    bool processing_ = false;
};

} // namespace bench

#pragma once

// One plug-in instance of a loaded library, with what the reliability tests need around it: the
// library's plug-in id, the instance's port channel counts, buffers shaped for them, and the
// main-thread callbacks a host runs when the plug-in asks for them.

#include "tests/host/clap/audio_buffers.hpp"
#include "tests/host/clap/clap_library.hpp"
#include "tests/host/clap/plugin_instance.hpp"
#include "tests/host/clap/test_host.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace reliability
{

namespace abi = vorn::wrapper::clap::abi;

class ClapSession
{
public:
    // Creates and initialises the library's first plug-in; the calling thread is its main thread.
    explicit ClapSession(const test_host::ClapLibrary& library);

    [[nodiscard]] static std::string first_plugin_id(const test_host::ClapLibrary& library);

    [[nodiscard]] test_host::PluginInstance& instance() { return instance_; }
    [[nodiscard]] test_host::TestHost& host() { return host_; }
    [[nodiscard]] const abi::clap_plugin* plugin() const { return instance_.plugin(); }

    // The channel count of each port of one direction, in port order.
    [[nodiscard]] std::vector<std::uint32_t> port_channels(bool is_input) const;
    // Whether the first input and output ports are both main ports of one channel count, so the
    // host may process them in place.
    [[nodiscard]] bool main_ports_in_place_capable() const;
    // Buffers for every port of the current layout, inputs silent, outputs zero.
    [[nodiscard]] std::unique_ptr<test_host::AudioBuffers> make_buffers(std::uint32_t frames) const;

    // Calls on_main_thread when the plug-in asked for a callback since the last time.
    void run_main_thread_callbacks();

    void deactivate();

private:
    test_host::TestHost host_;
    test_host::PluginInstance instance_;
    int callbacks_seen_ = 0;
};

// The samples of one output channel; with `in_place` the main output lives in the main input.
[[nodiscard]] const std::vector<float>& output_samples(test_host::AudioBuffers& buffers,
                                                       std::size_t port, std::size_t channel,
                                                       bool in_place);

// Whether every output sample of every port is finite; the first bad one is described in `where`.
[[nodiscard]] bool outputs_finite(test_host::AudioBuffers& buffers,
                                  const std::vector<std::uint32_t>& output_channels, bool in_place,
                                  std::string& where);

} // namespace reliability

#pragma once

// Host audio buffers for one process call: per port a channel count, per channel a sample vector,
// and the clap_audio_buffer arrays that point into them.

#include "wrapper/clap/abi/plugin.hpp"

#include <cstdint>
#include <vector>

namespace test_host
{

namespace abi = vorn::wrapper::clap::abi;

class AudioBuffers
{
public:
    // One entry per port: its channel count. Every channel holds `frames` samples.
    AudioBuffers(std::vector<std::uint32_t> input_ports, std::vector<std::uint32_t> output_ports,
                 std::uint32_t frames);
    AudioBuffers(const AudioBuffers&) = delete;
    AudioBuffers& operator=(const AudioBuffers&) = delete;

    [[nodiscard]] std::vector<float>& input(std::size_t port, std::size_t channel);
    [[nodiscard]] std::vector<float>& output(std::size_t port, std::size_t channel);
    // Points the main output's channels at the main input's samples (in-place processing).
    void make_in_place();
    // Drops a port's channel array (the host gives the port without samples).
    void remove_output_channels(std::size_t port);

    [[nodiscard]] const abi::clap_audio_buffer* inputs() const;
    [[nodiscard]] abi::clap_audio_buffer* outputs();
    [[nodiscard]] std::uint32_t input_count() const;
    [[nodiscard]] std::uint32_t output_count() const;
    [[nodiscard]] std::uint32_t frames() const { return frames_; }

private:
    struct Port
    {
        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
    };
    static void build(std::vector<Port>& ports, std::vector<abi::clap_audio_buffer>& buffers,
                      const std::vector<std::uint32_t>& channels, std::uint32_t frames);

    std::uint32_t frames_;
    std::vector<Port> inputs_;
    std::vector<Port> outputs_;
    std::vector<abi::clap_audio_buffer> input_buffers_;
    std::vector<abi::clap_audio_buffer> output_buffers_;
};

} // namespace test_host

/*
 * AudioBuffers owns zeroed sample vectors for every channel of every port. For each port it also
 * holds an array of channel pointers and a clap_audio_buffer whose data32 points at that array.
 * build fills both sides once, in the constructor; the sample vectors must never change size, or
 * the pointers go stale. make_in_place and remove_output_channels then edit the pointers the
 * plug-in sees, not the samples.
 */
#include "audio_buffers.hpp"

namespace test_host
{

AudioBuffers::AudioBuffers(std::vector<std::uint32_t> input_ports,
                           std::vector<std::uint32_t> output_ports, std::uint32_t frames)
    : frames_(frames)
{
    build(inputs_, input_buffers_, input_ports, frames);
    build(outputs_, output_buffers_, output_ports, frames);
}

void AudioBuffers::build(std::vector<Port>& ports, std::vector<abi::clap_audio_buffer>& buffers,
                         const std::vector<std::uint32_t>& channels, std::uint32_t frames)
{
    ports.resize(channels.size());
    buffers.resize(channels.size());
    for (std::size_t p = 0; p < channels.size(); ++p)
    {
        Port& port = ports[p];
        port.samples.assign(channels[p], std::vector<float>(frames, 0.0f));
        for (auto& channel : port.samples)
        {
            port.pointers.push_back(channel.data());
        }
        // No 64-bit data, zero latency and no constant-channel mask.
        buffers[p] = abi::clap_audio_buffer{port.pointers.data(), nullptr, channels[p], 0, 0};
    }
}

std::vector<float>& AudioBuffers::input(std::size_t port, std::size_t channel)
{
    return inputs_.at(port).samples.at(channel);
}

std::vector<float>& AudioBuffers::output(std::size_t port, std::size_t channel)
{
    return outputs_.at(port).samples.at(channel);
}

void AudioBuffers::make_in_place()
{
    Port& in = inputs_.at(0);
    Port& out = outputs_.at(0);
    // Only channels that both ports have are shared; extra output channels keep their own samples.
    for (std::size_t c = 0; c < out.pointers.size() && c < in.pointers.size(); ++c)
    {
        out.pointers[c] = in.pointers[c];
    }
}

void AudioBuffers::remove_output_channels(std::size_t port)
{
    output_buffers_.at(port).data32 = nullptr;
}

const abi::clap_audio_buffer* AudioBuffers::inputs() const
{
    // Null when there are no ports, matching a count of zero.
    return input_buffers_.empty() ? nullptr : input_buffers_.data();
}

abi::clap_audio_buffer* AudioBuffers::outputs()
{
    return output_buffers_.empty() ? nullptr : output_buffers_.data();
}

std::uint32_t AudioBuffers::input_count() const
{
    return static_cast<std::uint32_t>(input_buffers_.size());
}

std::uint32_t AudioBuffers::output_count() const
{
    return static_cast<std::uint32_t>(output_buffers_.size());
}

} // namespace test_host

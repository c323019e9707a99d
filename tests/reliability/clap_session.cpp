/*
 * Wraps one instance of a library's first plug-in together with the host it was created with, and
 * reads audio port info for buffers and in-place checks. port_channels and
 * main_ports_in_place_capable query the audio-ports extension on each call, so they follow layout
 * changes, and make_buffers sizes its buffers from them. outputs_finite scans every output sample,
 * reading the main output from the input buffers after in-place processing.
 */
#include "clap_session.hpp"

#include <cmath>
#include <stdexcept>

namespace reliability
{

// host_ is declared before instance_, so it is constructed when the instance is given it.
ClapSession::ClapSession(const test_host::ClapLibrary& library)
    : instance_(library, host_, first_plugin_id(library))
{
}

std::string ClapSession::first_plugin_id(const test_host::ClapLibrary& library)
{
    const abi::clap_plugin_factory* factory = library.factory();
    // A missing factory or an empty one throws; otherwise descriptor 0's id is used.
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
    {
        throw std::runtime_error("no plug-in in " + library.path());
    }
    return factory->get_plugin_descriptor(factory, 0)->id;
}

std::vector<std::uint32_t> ClapSession::port_channels(bool is_input) const
{
    const auto* ports =
        instance_.extension<abi::clap_plugin_audio_ports>(abi::CLAP_EXT_AUDIO_PORTS);
    std::vector<std::uint32_t> channels;
    if (ports == nullptr)
    {
        return channels;
    }
    const std::uint32_t count = ports->count(plugin(), is_input);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        abi::clap_audio_port_info info{};
        // A port that cannot be read throws rather than being skipped, which would shift the later
        // ports' positions.
        if (!ports->get(plugin(), i, is_input, &info))
        {
            throw std::runtime_error("audio port get refused an index below the count");
        }
        channels.push_back(info.channel_count);
    }
    return channels;
}

bool ClapSession::main_ports_in_place_capable() const
{
    const auto* ports =
        instance_.extension<abi::clap_plugin_audio_ports>(abi::CLAP_EXT_AUDIO_PORTS);
    // Without the extension, or with no input or no output port, in-place processing is ruled out.
    if (ports == nullptr || ports->count(plugin(), true) == 0 || ports->count(plugin(), false) == 0)
    {
        return false;
    }
    abi::clap_audio_port_info in{};
    abi::clap_audio_port_info out{};
    return ports->get(plugin(), 0, true, &in) && ports->get(plugin(), 0, false, &out) &&
           (in.flags & abi::CLAP_AUDIO_PORT_IS_MAIN) != 0 &&
           (out.flags & abi::CLAP_AUDIO_PORT_IS_MAIN) != 0 && in.channel_count == out.channel_count;
}

std::unique_ptr<test_host::AudioBuffers> ClapSession::make_buffers(std::uint32_t frames) const
{
    return std::make_unique<test_host::AudioBuffers>(port_channels(true), port_channels(false),
                                                     frames);
}

void ClapSession::run_main_thread_callbacks()
{
    // Several requests between two runs give a single on_main_thread call, since only a change in
    // the count is seen.
    const int requested = host_.request_callback_calls.load();
    if (requested != callbacks_seen_)
    {
        callbacks_seen_ = requested;
        plugin()->on_main_thread(plugin());
    }
}

void ClapSession::deactivate()
{
    plugin()->deactivate(plugin());
}

const std::vector<float>& output_samples(test_host::AudioBuffers& buffers, std::size_t port,
                                         std::size_t channel, bool in_place)
{
    // In place, port 0's output lives in input port 0; other ports keep their own output buffers.
    return in_place && port == 0 ? buffers.input(0, channel) : buffers.output(port, channel);
}

bool outputs_finite(test_host::AudioBuffers& buffers,
                    const std::vector<std::uint32_t>& output_channels, bool in_place,
                    std::string& where)
{
    for (std::size_t port = 0; port < output_channels.size(); ++port)
    {
        for (std::size_t channel = 0; channel < output_channels[port]; ++channel)
        {
            const std::vector<float>& samples = output_samples(buffers, port, channel, in_place);
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                // The scan stops at the first non-finite sample, so where describes only that one.
                if (!std::isfinite(samples[i]))
                {
                    where = "output port " + std::to_string(port) + " channel " +
                            std::to_string(channel) + " sample " + std::to_string(i) + " is " +
                            std::to_string(samples[i]);
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace reliability

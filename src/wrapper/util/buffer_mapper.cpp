#include "wrapper/util/buffer_mapper.hpp"

#include <algorithm>
#include <cstring>

namespace vorn::wrapper::util
{
namespace
{

HostChannels clap_bus_at(const void* buses, std::uint32_t index)
{
    const auto& bus = static_cast<const clap::abi::clap_audio_buffer*>(buses)[index];
    return {bus.data32, bus.channel_count};
}

HostChannels vst3_bus_at(const void* buses, std::uint32_t index)
{
    const auto& bus = static_cast<const vst3::abi::AudioBusBuffers*>(buses)[index];
    return {bus.channelBuffers32,
            bus.numChannels > 0 ? static_cast<std::uint32_t>(bus.numChannels) : 0};
}

std::uint32_t host_count(std::int32_t count)
{
    return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

// Channel `k` of `bus` from `offset` on, or nothing when the host left the channel out.
float* channel_start(const HostChannels& bus, std::uint32_t k, std::uint32_t offset)
{
    if (k >= bus.channel_count || bus.channels[k] == nullptr)
    {
        return nullptr;
    }
    return bus.channels[k] + offset;
}

} // namespace

bool MappedBlock::runnable() const
{
    const auto all_hold_samples = [](const ChannelBuffer& buffer)
    {
        return std::all_of(buffer.slices().begin(), buffer.slices().end(),
                           [](std::span<float> slice) { return !slice.empty(); });
    };
    return all_hold_samples(main) &&
           std::all_of(aux_outputs.begin(), aux_outputs.end(), all_hold_samples);
}

BufferMapper BufferMapper::allocate(const PortLayout& layout, std::uint32_t max_block)
{
    BufferMapper mapper;
    mapper.has_main_in_ = layout.main_in_channels.has_value();
    mapper.has_main_out_ = layout.main_out_channels.has_value();
    mapper.main_slices_.resize(layout.main_out_channels.value_or(0));

    const std::size_t aux_ins = layout.aux_in_ports.size();
    mapper.aux_input_slices_.resize(aux_ins);
    mapper.aux_input_copies_.resize(aux_ins);
    for (std::size_t port = 0; port < aux_ins; ++port)
    {
        const std::uint32_t channels = layout.aux_in_ports[port];
        mapper.aux_input_slices_[port].resize(channels);
        mapper.aux_input_copies_[port].assign(channels, std::vector<float>(max_block, 0.0f));
        mapper.aux_input_blocks_.emplace_back(mapper.aux_input_slices_[port], 0);
    }
    const std::size_t aux_outs = layout.aux_out_ports.size();
    mapper.aux_output_slices_.resize(aux_outs);
    for (std::size_t port = 0; port < aux_outs; ++port)
    {
        mapper.aux_output_slices_[port].resize(layout.aux_out_ports[port]);
        mapper.aux_output_blocks_.emplace_back(mapper.aux_output_slices_[port], 0);
    }
    mapper.host_aux_inputs_.resize(aux_ins);
    mapper.host_aux_outputs_.resize(aux_outs);
    return mapper;
}

MappedBlock BufferMapper::map_clap(std::uint32_t offset, std::uint32_t count,
                                   const clap::abi::clap_audio_buffer* inputs,
                                   std::uint32_t input_count,
                                   const clap::abi::clap_audio_buffer* outputs,
                                   std::uint32_t output_count)
{
    take_clap_buses(inputs, input_count, outputs, output_count);
    return map_sub_block(offset, count);
}

MappedBlock BufferMapper::map_vst3(std::uint32_t offset, std::uint32_t count,
                                   std::int32_t num_inputs,
                                   const vst3::abi::AudioBusBuffers* inputs,
                                   std::int32_t num_outputs,
                                   const vst3::abi::AudioBusBuffers* outputs)
{
    take_vst3_buses(num_inputs, inputs, num_outputs, outputs);
    return map_sub_block(offset, count);
}

void BufferMapper::take_clap_buses(const clap::abi::clap_audio_buffer* inputs,
                                   std::uint32_t input_count,
                                   const clap::abi::clap_audio_buffer* outputs,
                                   std::uint32_t output_count)
{
    remember_host_buses(HostBuses{inputs, input_count, &clap_bus_at},
                        HostBuses{outputs, output_count, &clap_bus_at});
}

void BufferMapper::take_vst3_buses(std::int32_t num_inputs,
                                   const vst3::abi::AudioBusBuffers* inputs,
                                   std::int32_t num_outputs,
                                   const vst3::abi::AudioBusBuffers* outputs)
{
    remember_host_buses(HostBuses{inputs, host_count(num_inputs), &vst3_bus_at},
                        HostBuses{outputs, host_count(num_outputs), &vst3_bus_at});
}

MappedBlock BufferMapper::map_block(std::uint32_t offset, std::uint32_t count,
                                    const HostBuses& inputs, const HostBuses& outputs)
{
    remember_host_buses(inputs, outputs);
    return map_sub_block(offset, count);
}

MappedBlock BufferMapper::map_sub_block(std::uint32_t offset, std::uint32_t count)
{
    map_main(offset, count);
    map_aux_inputs(offset, count);
    map_aux_outputs(offset, count);
    return MappedBlock{ChannelBuffer(main_slices_, count), aux_input_blocks_, aux_output_blocks_};
}

void BufferMapper::remember_host_buses(const HostBuses& inputs, const HostBuses& outputs)
{
    host_main_input_.reset();
    host_main_output_.reset();
    std::fill(host_aux_inputs_.begin(), host_aux_inputs_.end(), std::nullopt);
    std::fill(host_aux_outputs_.begin(), host_aux_outputs_.end(), std::nullopt);

    if (has_main_out_ && outputs.count > 0 && outputs.buses != nullptr)
    {
        if (const HostChannels bus = outputs.at(0); bus.channels != nullptr)
        {
            host_main_output_ = bus;
        }
    }
    if (has_main_in_ && inputs.count > 0 && inputs.buses != nullptr)
    {
        if (const HostChannels bus = inputs.at(0); bus.channels != nullptr)
        {
            host_main_input_ = bus;
        }
    }
    const auto remember_aux = [](const HostBuses& buses, std::uint32_t first,
                                 std::vector<std::optional<HostChannels>>& ports)
    {
        if (buses.buses == nullptr)
        {
            return;
        }
        for (std::uint32_t port = 0; port < ports.size(); ++port)
        {
            const std::uint32_t bus_index = first + port;
            if (bus_index >= buses.count)
            {
                break;
            }
            if (const HostChannels bus = buses.at(bus_index); bus.channels != nullptr)
            {
                ports[port] = bus;
            }
        }
    };
    remember_aux(inputs, has_main_in_ ? 1 : 0, host_aux_inputs_);
    remember_aux(outputs, has_main_out_ ? 1 : 0, host_aux_outputs_);
}

void BufferMapper::map_main(std::uint32_t offset, std::uint32_t count)
{
    const auto layout_channels = static_cast<std::uint32_t>(main_slices_.size());
    const HostChannels* output = host_main_output_ ? &*host_main_output_ : nullptr;
    // The input is copied only into a host output.
    const HostChannels* input =
        output != nullptr && host_main_input_ ? &*host_main_input_ : nullptr;
    const std::uint32_t copied =
        input != nullptr ? std::min(input->channel_count, layout_channels) : 0;
    for (std::uint32_t k = 0; k < layout_channels; ++k)
    {
        float* start = output != nullptr ? channel_start(*output, k, offset) : nullptr;
        if (start == nullptr)
        {
            main_slices_[k] = std::span<float>();
            continue;
        }
        main_slices_[k] = std::span<float>(start, count);
        if (input == nullptr)
        {
            continue;
        }
        const float* source = k < copied ? channel_start(*input, k, offset) : nullptr;
        if (source == nullptr)
        {
            // No such input channel: the plug-in gets silence there.
            std::fill_n(start, count, 0.0f);
        }
        else if (source != start)
        {
            // Not in place. The host's buffers may overlap, so move rather than copy.
            std::memmove(start, source, count * sizeof(float));
        }
    }
}

void BufferMapper::map_aux_inputs(std::uint32_t offset, std::uint32_t count)
{
    for (std::size_t port = 0; port < aux_input_blocks_.size(); ++port)
    {
        auto& copies = aux_input_copies_[port];
        auto& slices = aux_input_slices_[port];
        const std::optional<HostChannels>& host = host_aux_inputs_[port];
        for (std::uint32_t k = 0; k < copies.size(); ++k)
        {
            std::vector<float>& copy = copies[k];
            copy.resize(count);
            const float* source = host ? channel_start(*host, k, offset) : nullptr;
            if (source != nullptr)
            {
                std::copy_n(source, count, copy.begin());
            }
            else
            {
                std::fill(copy.begin(), copy.end(), 0.0f);
            }
            slices[k] = copy;
        }
        aux_input_blocks_[port] = ChannelBuffer(slices, count);
    }
}

void BufferMapper::map_aux_outputs(std::uint32_t offset, std::uint32_t count)
{
    for (std::size_t port = 0; port < aux_output_blocks_.size(); ++port)
    {
        auto& slices = aux_output_slices_[port];
        const std::optional<HostChannels>& host = host_aux_outputs_[port];
        for (std::uint32_t k = 0; k < slices.size(); ++k)
        {
            float* start = host ? channel_start(*host, k, offset) : nullptr;
            slices[k] = start != nullptr ? std::span<float>(start, count) : std::span<float>();
            std::fill(slices[k].begin(), slices[k].end(), 0.0f);
        }
        aux_output_blocks_[port] = ChannelBuffer(slices, count);
    }
}

} // namespace vorn::wrapper::util

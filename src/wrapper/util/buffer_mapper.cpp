/*
 * Maps a host's audio buses, in CLAP or VST3 form, onto the plug-in's port layout as channel
 * spans, one sub-block at a time. allocate sizes every per-port vector from the PortLayout.
 * remember_host_buses records a call's buses and decides, per main channel, whether to copy, zero
 * or leave it; map_sub_block then builds the spans at each offset. Main outputs stay in the host's
 * memory with the main input copied into them. Auxiliary inputs are copied into owned vectors, and
 * auxiliary outputs use host channels or scratch. copy_main_input may copy the block's remaining
 * main input once, after which map_main stops copying.
 */
#include "wrapper/util/buffer_mapper.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace vorn::wrapper::util
{
namespace
{

HostChannels clap_bus_at(const void* buses, std::uint32_t index)
{
    // The bus array arrives untyped so that CLAP and VST3 buses share one HostBuses shape; only
    // the 32-bit channel pointers are used.
    const auto& bus = static_cast<const clap::abi::clap_audio_buffer*>(buses)[index];
    return {bus.data32, bus.channel_count};
}

HostChannels vst3_bus_at(const void* buses, std::uint32_t index)
{
    const auto& bus = static_cast<const vst3::abi::AudioBusBuffers*>(buses)[index];
    // A negative channel count from the host is read as no channels, just as host_count reads a
    // negative bus count as no buses.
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
    // An index past the bus's channel count is treated the same as a null channel pointer.
    if (k >= bus.channel_count || bus.channels[k] == nullptr)
    {
        return nullptr;
    }
    return bus.channels[k] + offset;
}

} // namespace

BufferMapper BufferMapper::allocate(const PortLayout& layout, std::uint32_t max_block)
{
    BufferMapper mapper;
    mapper.has_main_in_ = layout.main_in_channels.has_value();
    mapper.has_main_out_ = layout.main_out_channels.has_value();
    // Main channels follow the main output's channel count only, so a layout with a main input but
    // no main output gets no main slices.
    mapper.main_slices_.resize(layout.main_out_channels.value_or(0));
    mapper.main_channels_.resize(mapper.main_slices_.size());

    const std::size_t aux_ins = layout.aux_in_ports.size();
    mapper.aux_input_slices_.resize(aux_ins);
    mapper.aux_input_copies_.resize(aux_ins);
    for (std::size_t port = 0; port < aux_ins; ++port)
    {
        const std::uint32_t channels = layout.aux_in_ports[port];
        mapper.aux_input_slices_[port].resize(channels);
        // Each auxiliary input channel owns max_block zeroed floats up front, so later resizes up
        // to that size reuse the same storage.
        mapper.aux_input_copies_[port].assign(channels, std::vector<float>(max_block, 0.0f));
        // Blocks start with 0 frames; map_aux_inputs rebuilds each one over its filled slices at
        // every sub-block.
        mapper.aux_input_blocks_.emplace_back(mapper.aux_input_slices_[port], 0);
    }
    const std::size_t aux_outs = layout.aux_out_ports.size();
    mapper.aux_output_slices_.resize(aux_outs);
    mapper.aux_output_scratch_.resize(aux_outs);
    for (std::size_t port = 0; port < aux_outs; ++port)
    {
        const std::uint32_t channels = layout.aux_out_ports[port];
        mapper.aux_output_slices_[port].resize(channels);
        // Scratch for output channels the host leaves out, so the plug-in always has somewhere to
        // write.
        mapper.aux_output_scratch_[port].assign(channels, std::vector<float>(max_block, 0.0f));
        mapper.aux_output_blocks_.emplace_back(mapper.aux_output_slices_[port], 0);
    }
    mapper.host_aux_inputs_.resize(aux_ins);
    mapper.host_aux_outputs_.resize(aux_outs);
    // Counts every output channel in the layout. Main stereo plus one stereo auxiliary gives 4, so
    // true; a layout with no outputs gives 0, and map_sub_block then reports samples held for any
    // count.
    mapper.has_output_channels_ =
        std::accumulate(layout.aux_out_ports.begin(), layout.aux_out_ports.end(),
                        mapper.main_slices_.size()) > 0;
    return mapper;
}

MappedBlock BufferMapper::map_clap(std::uint32_t offset, std::uint32_t count,
                                   const clap::abi::clap_audio_buffer* inputs,
                                   std::uint32_t input_count,
                                   const clap::abi::clap_audio_buffer* outputs,
                                   std::uint32_t output_count)
{
    take_clap_buses(inputs, input_count, outputs, output_count);
    // A whole-block mapping in one step: the buses are recorded, then the sub-block at offset is
    // mapped.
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
                        HostBuses{outputs, output_count, &clap_bus_at}, nullptr);
}

void BufferMapper::take_vst3_buses(std::int32_t num_inputs,
                                   const vst3::abi::AudioBusBuffers* inputs,
                                   std::int32_t num_outputs,
                                   const vst3::abi::AudioBusBuffers* outputs,
                                   const BusActivation* activation)
{
    remember_host_buses(HostBuses{inputs, host_count(num_inputs), &vst3_bus_at},
                        HostBuses{outputs, host_count(num_outputs), &vst3_bus_at}, activation);
}

MappedBlock BufferMapper::map_block(std::uint32_t offset, std::uint32_t count,
                                    const HostBuses& inputs, const HostBuses& outputs)
{
    remember_host_buses(inputs, outputs, nullptr);
    return map_sub_block(offset, count);
}

MappedBlock BufferMapper::map_sub_block(std::uint32_t offset, std::uint32_t count)
{
    map_main(offset, count);
    if (!aux_input_blocks_.empty())
    {
        map_aux_inputs(offset, count);
    }
    if (!aux_output_blocks_.empty())
    {
        map_aux_outputs(offset, count);
    }
    // A slice holds samples when its host channel is there and the count is not 0.
    const bool hold_samples = !has_output_channels_ || (count > 0 && outputs_present_);
    return MappedBlock{ChannelBuffer(main_slices_, count), aux_input_blocks_, aux_output_blocks_,
                       hold_samples};
}

void BufferMapper::copy_main_input(std::uint32_t from, std::uint32_t frames)
{
    // Runs at most once per recorded bus set, since remember_host_buses clears rest_copy_tried_. A
    // start at or past the end leaves nothing to copy.
    if (rest_copy_tried_ || from >= frames)
    {
        return;
    }
    rest_copy_tried_ = true;
    const bool anything_to_copy =
        std::any_of(main_channels_.begin(), main_channels_.end(),
                    [](const MainChannel& channel)
                    { return channel.output != nullptr && (channel.silence || channel.input); });
    // When overlap is possible the copied flag stays clear, so map_main keeps copying sub-block by
    // sub-block, in order.
    if (anything_to_copy && channels_may_overlap(frames))
    {
        return;
    }
    const std::uint32_t count = frames - from;
    for (const MainChannel& channel : main_channels_)
    {
        if (channel.output == nullptr)
        {
            continue;
        }
        if (channel.silence)
        {
            std::fill_n(channel.output + from, count, 0.0f);
        }
        else if (channel.input != nullptr)
        {
            // Copies samples from..frames in one pass, so later sub-blocks find their input
            // already in place.
            std::memcpy(channel.output + from, channel.input + from, count * sizeof(float));
        }
    }
    // From here on, map_main only slices the main channels and no longer copies or zeroes them.
    main_input_copied_ = true;
}

bool BufferMapper::channels_may_overlap(std::uint32_t frames) const
{
    // Copying the rest of the block first gives what sub-block copies give as long as no sample
    // is reached through two host channels at different positions: then the samples a sub-block
    // copies are untouched by the sub-blocks before it. Equal channel starts (processing in
    // place, or one buffer given twice) keep positions equal; anything else must not overlap.
    constexpr std::size_t max_starts = 32;
    // A fixed array keeps the check free of allocation; more than 32 channel starts are answered
    // as a possible overlap.
    std::array<std::uintptr_t, max_starts> starts{};
    std::size_t count = 0;
    bool too_many = false;
    const auto add = [&](const float* start)
    {
        if (start == nullptr)
        {
            return;
        }
        if (count == max_starts)
        {
            too_many = true;
            return;
        }
        starts[count++] = reinterpret_cast<std::uintptr_t>(start);
    };
    for (const MainChannel& channel : main_channels_)
    {
        add(channel.output);
        // An input counts only where it would be copied, which is where its channel has an output.
        add(channel.output != nullptr ? channel.input : nullptr);
    }
    const auto add_bus = [&](const std::optional<HostChannels>& bus, std::size_t channels)
    {
        for (std::uint32_t k = 0; bus && k < channels; ++k)
        {
            add(channel_start(*bus, k, 0));
        }
    };
    for (std::size_t port = 0; port < host_aux_inputs_.size(); ++port)
    {
        add_bus(host_aux_inputs_[port], aux_input_slices_[port].size());
    }
    for (std::size_t port = 0; port < host_aux_outputs_.size(); ++port)
    {
        add_bus(host_aux_outputs_[port], aux_output_slices_[port].size());
    }
    if (too_many)
    {
        return true;
    }
    // Each start covers frames floats. With 256 frames that is 1024 bytes, so two starts 512 bytes
    // apart overlap; equal starts are skipped.
    const std::uintptr_t bytes = std::uintptr_t{frames} * sizeof(float);
    for (std::size_t i = 0; i < count; ++i)
    {
        for (std::size_t j = i + 1; j < count; ++j)
        {
            const std::uintptr_t a = starts[i];
            const std::uintptr_t b = starts[j];
            if (a != b && a < b + bytes && b < a + bytes)
            {
                return true;
            }
        }
    }
    return false;
}

void BufferMapper::remember_host_buses(const HostBuses& inputs, const HostBuses& outputs,
                                       const BusActivation* activation)
{
    // Everything from the previous call is cleared first, so a bus the host omits this time is
    // treated as absent.
    host_main_input_.reset();
    host_main_output_.reset();
    std::fill(host_aux_inputs_.begin(), host_aux_inputs_.end(), std::nullopt);
    std::fill(host_aux_outputs_.begin(), host_aux_outputs_.end(), std::nullopt);

    // Where the layout has main ports, they are the host's bus 0; a bus without a channel array is
    // left absent.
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
    const auto remember_aux = [activation](const HostBuses& buses, bool is_input,
                                           std::uint32_t first,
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
            // A bus that the activation marks inactive stays absent, even when the host passes
            // buffers for it.
            if (activation != nullptr && !activation->active(is_input, bus_index))
            {
                continue;
            }
            if (const HostChannels bus = buses.at(bus_index); bus.channels != nullptr)
            {
                ports[port] = bus;
            }
        }
    };
    // Auxiliary ports follow the main bus. With a main input and two auxiliary inputs, a host
    // giving two input buses fills port 0 from bus 1 and leaves port 1 absent.
    remember_aux(inputs, true, has_main_in_ ? 1 : 0, host_aux_inputs_);
    remember_aux(outputs, false, has_main_out_ ? 1 : 0, host_aux_outputs_);
    const bool main_present = prepare_main_channels();
    // With a main output, presence means every main channel has a host channel; without one, any
    // single auxiliary output channel suffices.
    outputs_present_ = has_main_out_ ? main_present : any_aux_output_given();
    // Copy decisions hold only for the buses just recorded.
    main_input_copied_ = false;
    rest_copy_tried_ = false;
}

bool BufferMapper::prepare_main_channels()
{
    const auto layout_channels = static_cast<std::uint32_t>(main_channels_.size());
    const HostChannels* output = host_main_output_ ? &*host_main_output_ : nullptr;
    // The input is copied only into a host output.
    const HostChannels* input =
        output != nullptr && host_main_input_ ? &*host_main_input_ : nullptr;
    // Input channels beyond the layout are ignored and missing ones are zeroed: a mono input into
    // a stereo layout copies channel 0 and silences channel 1.
    const std::uint32_t copied =
        input != nullptr ? std::min(input->channel_count, layout_channels) : 0;
    bool present = true;
    for (std::uint32_t k = 0; k < layout_channels; ++k)
    {
        MainChannel& channel = main_channels_[k];
        float* start = output != nullptr ? channel_start(*output, k, 0) : nullptr;
        channel.output = start;
        channel.input = nullptr;
        channel.silence = false;
        if (start == nullptr)
        {
            present = false;
            continue;
        }
        // Without a main input bus, the output channel is passed on with whatever the host left in
        // it, neither copied into nor zeroed.
        if (input == nullptr)
        {
            continue;
        }
        const float* source = k < copied ? channel_start(*input, k, 0) : nullptr;
        // No such input channel: the plug-in gets silence there. The same channel: in place.
        channel.silence = source == nullptr;
        channel.input = source != start ? source : nullptr;
    }
    return present;
}

bool BufferMapper::any_aux_output_given() const
{
    for (std::size_t port = 0; port < host_aux_outputs_.size(); ++port)
    {
        const std::optional<HostChannels>& host = host_aux_outputs_[port];
        for (std::uint32_t k = 0; host && k < aux_output_slices_[port].size(); ++k)
        {
            if (channel_start(*host, k, 0) != nullptr)
            {
                return true;
            }
        }
    }
    return false;
}

void BufferMapper::map_main(std::uint32_t offset, std::uint32_t count)
{
    for (std::size_t k = 0; k < main_channels_.size(); ++k)
    {
        const MainChannel& channel = main_channels_[k];
        if (channel.output == nullptr)
        {
            // A missing host channel becomes an empty span here, not scratch as with auxiliary
            // outputs.
            main_slices_[k] = std::span<float>();
            continue;
        }
        float* start = channel.output + offset;
        main_slices_[k] = std::span<float>(start, count);
        // Set by copy_main_input once the rest of the block has been copied in one go.
        if (main_input_copied_)
        {
            continue;
        }
        if (channel.silence)
        {
            std::fill_n(start, count, 0.0f);
        }
        else if (channel.input != nullptr)
        {
            // Not in place. The host's buffers may overlap, so move rather than copy.
            std::memmove(start, channel.input + offset, count * sizeof(float));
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
            // Resizing to the sub-block's count stays within the max_block floats allocated up
            // front, as long as count does not exceed that size.
            copy.resize(count);
            const float* source = host ? channel_start(*host, k, offset) : nullptr;
            if (source != nullptr)
            {
                // Copied rather than referenced, so writes into the host's output buffers during
                // the sub-block leave the plug-in's auxiliary input unchanged.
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
            if (start == nullptr)
            {
                // The plug-in writes as usual, and nobody hears it.
                std::vector<float>& scratch = aux_output_scratch_[port][k];
                // Scratch starts at max_block floats and grows only for a sub-block longer than
                // its current size.
                if (scratch.size() < count)
                {
                    scratch.resize(count);
                }
                start = scratch.data();
            }
            slices[k] = std::span<float>(start, count);
            // Host and scratch slices alike are zeroed at each sub-block, so a plug-in that writes
            // nothing leaves silence.
            std::fill(slices[k].begin(), slices[k].end(), 0.0f);
        }
        aux_output_blocks_[port] = ChannelBuffer(slices, count);
    }
}

} // namespace vorn::wrapper::util

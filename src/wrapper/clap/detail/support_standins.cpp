/*
 * Carries the parameter, state, denormal and buffer helpers the CLAP wrapper runs on.
 * ParameterTables::build hashes each parameter id once into lookup maps, and collect_plugin_state
 * and apply_state go through those maps to save and restore values. FlushToZeroGuard switches the
 * SSE flush-to-zero mode on for a scope. BufferMapper::allocate sizes its per-port storage once
 * from a PortLayout, so that map_clap_block only points slices into the host's buffers or copies
 * into that storage for each sub-block.
 */
#include "wrapper/clap/detail/support_standins.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace vorn::wrapper::clap::detail
{

std::uint32_t parameter_id_hash(std::string_view id)
{
    std::uint32_t hash = 0;
    for (const char c : id)
    {
        // A base-31 polynomial that wraps modulo 2^32: "ab" gives 97, then 97 * 31 + 98 = 3105.
        hash = hash * 31u + static_cast<unsigned char>(c);
    }
    // Clearing the top bit keeps every hash within 31 bits.
    return hash & 0x7FFFFFFFu;
}

ParameterTables ParameterTables::build(const std::vector<ParameterEntry>& entries)
{
    ParameterTables tables;
    tables.refs_by_hash.reserve(entries.size());
    tables.ids_by_hash.reserve(entries.size());
    tables.hashes_by_ref.reserve(entries.size());
    tables.group_paths_by_hash.reserve(entries.size());
    // Two ids with the same hash both go into hash_order, but insert_or_assign lets the later
    // entry win in each hash-keyed map.
    for (const ParameterEntry& entry : entries)
    {
        const std::uint32_t hash = parameter_id_hash(entry.id);
        tables.hash_order.push_back(hash);
        tables.refs_by_hash.insert_or_assign(hash, entry.handle);
        tables.ids_by_hash.insert_or_assign(hash, entry.id);
        tables.hashes_by_id.insert_or_assign(entry.id, hash);
        tables.hashes_by_ref.insert_or_assign(entry.handle, hash);
        tables.group_paths_by_hash.insert_or_assign(hash, entry.group_path);
        // Only parameters that have a voice mod id get an entry, so a missing key means there is
        // none.
        if (const auto voice = entry.handle.voice_mod_id())
        {
            tables.voice_mod_ids_by_hash.insert_or_assign(hash, *voice);
        }
    }
    return tables;
}

namespace
{
constexpr unsigned flush_to_zero_bit = 0x8000;
} // namespace

// switched_on_ is true only if the mode was off on entry, so a nested guard neither sets it again
// nor clears it on exit.
FlushToZeroGuard::FlushToZeroGuard() : switched_on_((_mm_getcsr() & flush_to_zero_bit) == 0)
{
    if (switched_on_)
    {
        _mm_setcsr(_mm_getcsr() | flush_to_zero_bit);
    }
}

FlushToZeroGuard::~FlushToZeroGuard()
{
    if (switched_on_)
    {
        _mm_setcsr(_mm_getcsr() & ~flush_to_zero_bit);
    }
}

void copy_to_c_buffer(char* buffer, std::size_t capacity, std::string_view text)
{
    // With no room, not even the terminator is written.
    if (capacity == 0)
    {
        return;
    }
    // One byte is kept for the terminator: capacity 4 and "Note" give "Not".
    const std::size_t count = std::min(capacity - 1, text.size());
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

state::PluginState collect_plugin_state(ParameterSet& set, const ParameterTables& tables,
                                        std::string_view version)
{
    state::PluginState result;
    result.version = std::string(version);
    for (const auto& [id, hash] : tables.hashes_by_id)
    {
        const auto found = tables.refs_by_hash.find(hash);
        // A hash in hashes_by_id with no handle is skipped rather than written to the state.
        if (found == tables.refs_by_hash.end())
        {
            continue;
        }
        const params::ParameterRef ref = found->second;
        switch (ref.kind())
        {
        case params::ParameterKind::Float:
        {
            const float value = ref.as_float()->raw_value();
            // A NaN or infinite float is left out, so loading this state keeps that parameter's
            // current value.
            if (std::isfinite(value))
            {
                result.params.emplace(id, value);
            }
            break;
        }
        case params::ParameterKind::Int:
            result.params.emplace(id, ref.as_int()->raw_value());
            break;
        case params::ParameterKind::Bool:
            result.params.emplace(id, ref.as_bool()->raw_value());
            break;
        case params::ParameterKind::Enum:
        {
            params::EnumParameter& parameter = *ref.as_enum();
            // An enum is saved by its key when it has one and otherwise by its index; apply_state
            // accepts either form.
            if (auto key = parameter.current_key())
            {
                result.params.emplace(id, std::move(*key));
            }
            else
            {
                result.params.emplace(id, parameter.inner().raw_value());
            }
            break;
        }
        }
    }
    result.fields = set.save_fields();
    return result;
}

void apply_state(const state::PluginState& state, ParameterSet& set, const ParameterTables& tables,
                 std::optional<float> sample_rate)
{
    for (const auto& [id, stored] : state.params)
    {
        const auto hash = tables.hashes_by_id.find(id);
        if (hash == tables.hashes_by_id.end())
        {
            // Ids the state has but this parameter set lacks are ignored, so a state from another
            // parameter set loads only the ids they share.
            continue;
        }
        const auto found = tables.refs_by_hash.find(hash->second);
        if (found == tables.refs_by_hash.end())
        {
            continue;
        }
        const params::ParameterRef ref = found->second;
        switch (ref.kind())
        {
        case params::ParameterKind::Float:
            // A stored value of the wrong type for the parameter's kind is skipped without an
            // error.
            if (const auto* value = std::get_if<float>(&stored))
            {
                ref.as_float()->set_plain(*value);
            }
            break;
        case params::ParameterKind::Int:
            if (const auto* value = std::get_if<std::int32_t>(&stored))
            {
                ref.as_int()->set_plain(*value);
            }
            break;
        case params::ParameterKind::Bool:
            if (const auto* value = std::get_if<bool>(&stored))
            {
                ref.as_bool()->set_plain(*value);
            }
            break;
        case params::ParameterKind::Enum:
            if (const auto* index = std::get_if<std::int32_t>(&stored))
            {
                ref.as_enum()->set_plain(*index);
            }
            else if (const auto* key = std::get_if<std::string>(&stored))
            {
                ref.as_enum()->set_by_key(*key);
            }
            break;
        }
        // Smoothers restart at the new value only when a sample rate is given; otherwise none is
        // restarted.
        if (sample_rate)
        {
            ref.restart_smoother(true, *sample_rate);
        }
    }
    // Free fields are loaded after every parameter value has been set.
    set.load_fields(state.fields);
}

BufferMapper BufferMapper::allocate(const PortLayout& layout, std::uint32_t max_block)
{
    BufferMapper mapper;
    // A layout without a main output maps zero main channels.
    mapper.main_channels_ = layout.main_out_channels.value_or(0);
    mapper.main_slices_.resize(mapper.main_channels_);
    for (const std::uint32_t channels : layout.aux_in_ports)
    {
        mapper.aux_in_channels_.push_back(channels);
        mapper.aux_in_slices_.emplace_back(channels);
        // Aux inputs get private buffers sized to max_block, so resize(count) in map_clap_block
        // stays within that capacity while count is at most max_block.
        mapper.aux_in_copies_.emplace_back(channels, std::vector<float>(max_block, 0.0f));
    }
    for (const std::uint32_t channels : layout.aux_out_ports)
    {
        mapper.aux_out_channels_.push_back(channels);
        mapper.aux_out_slices_.emplace_back(channels);
    }
    mapper.aux_in_blocks_.resize(layout.aux_in_ports.size());
    mapper.aux_out_blocks_.resize(layout.aux_out_ports.size());
    return mapper;
}

MappedBlock BufferMapper::map_clap_block(std::uint32_t offset, std::uint32_t count,
                                         const ClapHostBuffers& host)
{
    const abi::clap_audio_buffer* main_out = nullptr;
    // The main output is used only when the host flags it and gives a non-null buffer array at
    // index 0.
    if (host.output_count > 0 && host.outputs != nullptr && host.outputs[0].data32 != nullptr &&
        host.has_main_output)
    {
        main_out = &host.outputs[0];
    }
    const abi::clap_audio_buffer* main_in = nullptr;
    if (host.input_count > 0 && host.inputs != nullptr && host.inputs[0].data32 != nullptr &&
        host.has_main_input)
    {
        main_in = &host.inputs[0];
    }

    for (std::uint32_t k = 0; k < main_channels_; ++k)
    {
        // Each slice is cleared first, so a channel the host does not provide stays empty for this
        // sub-block.
        main_slices_[k] = {};
        if (main_out != nullptr && k < main_out->channel_count && main_out->data32[k] != nullptr)
        {
            main_slices_[k] = std::span(main_out->data32[k] + offset, count);
        }
    }
    // The plug-in works in place on the output, so the main input is first copied into it; output
    // channels without a matching input channel are zeroed.
    if (main_in != nullptr && main_out != nullptr)
    {
        for (std::uint32_t k = 0; k < main_channels_ && k < main_out->channel_count; ++k)
        {
            if (main_slices_[k].empty())
            {
                continue;
            }
            if (k < main_in->channel_count && main_in->data32[k] != nullptr)
            {
                const float* source = main_in->data32[k] + offset;
                // memmove tolerates overlap, and the copy is skipped when the host gives input and
                // output as the same buffer.
                if (source != main_slices_[k].data())
                {
                    std::memmove(main_slices_[k].data(), source, count * sizeof(float));
                }
            }
            else
            {
                std::fill(main_slices_[k].begin(), main_slices_[k].end(), 0.0f);
            }
        }
    }
    main_block_ = ChannelBuffer(main_slices_, count);

    for (std::size_t port = 0; port < aux_in_channels_.size(); ++port)
    {
        // Aux input ports follow the host's main input: port 0 maps to host input first_aux_input.
        const std::uint32_t bus = host.first_aux_input + static_cast<std::uint32_t>(port);
        const abi::clap_audio_buffer* buffer = nullptr;
        if (host.inputs != nullptr && bus < host.input_count && host.inputs[bus].data32 != nullptr)
        {
            buffer = &host.inputs[bus];
        }
        for (std::uint32_t k = 0; k < aux_in_channels_[port]; ++k)
        {
            std::vector<float>& copy = aux_in_copies_[port][k];
            // The data is copied so the plug-in never writes into the host's input buffers; a
            // channel the host lacks becomes silence.
            copy.resize(count);
            if (buffer != nullptr && k < buffer->channel_count && buffer->data32[k] != nullptr)
            {
                std::memcpy(copy.data(), buffer->data32[k] + offset, count * sizeof(float));
            }
            else
            {
                std::fill(copy.begin(), copy.end(), 0.0f);
            }
            aux_in_slices_[port][k] = std::span(copy);
        }
        aux_in_blocks_[port] = ChannelBuffer(aux_in_slices_[port], count);
    }

    for (std::size_t port = 0; port < aux_out_channels_.size(); ++port)
    {
        const std::uint32_t bus = host.first_aux_output + static_cast<std::uint32_t>(port);
        const abi::clap_audio_buffer* buffer = nullptr;
        if (host.outputs != nullptr && bus < host.output_count &&
            host.outputs[bus].data32 != nullptr)
        {
            buffer = &host.outputs[bus];
        }
        for (std::uint32_t k = 0; k < aux_out_channels_[port]; ++k)
        {
            aux_out_slices_[port][k] = {};
            if (buffer != nullptr && k < buffer->channel_count && buffer->data32[k] != nullptr)
            {
                aux_out_slices_[port][k] = std::span(buffer->data32[k] + offset, count);
                // Aux outputs are zeroed, so a channel the plug-in leaves alone returns silence.
                std::fill(aux_out_slices_[port][k].begin(), aux_out_slices_[port][k].end(), 0.0f);
            }
        }
        aux_out_blocks_[port] = ChannelBuffer(aux_out_slices_[port], count);
    }
    return {main_block_, aux_in_blocks_, aux_out_blocks_};
}

// False when any main or aux output channel has no host buffer, as with a mono host output for a
// stereo layout; a zero-frame sub-block also gives empty slices and so false.
bool BufferMapper::all_outputs_non_empty() const
{
    for (const auto& slice : main_slices_)
    {
        if (slice.empty())
        {
            return false;
        }
    }
    for (const auto& port : aux_out_slices_)
    {
        for (const auto& slice : port)
        {
            if (slice.empty())
            {
                return false;
            }
        }
    }
    return true;
}

} // namespace vorn::wrapper::clap::detail

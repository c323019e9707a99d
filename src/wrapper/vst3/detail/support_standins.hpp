/*
 * Keeps parameter bookkeeping keyed by a 31-bit hash of each parameter id, captures and restores
 * plug-in state through those tables, and maps host process buffers to ChannelBuffers.
 * collect_parameter_records hashes each entry, and ParameterTables::build indexes the records by
 * hash, id and handle. collect_plugin_state and apply_state then walk those indexes.
 * BufferMapper::allocate sizes all storage for one layout once. After that, map_vst3_block runs
 * for each sub-block: it points slices at host buffers, copies auxiliary inputs into owned storage
 * and reports whether every output channel received a host buffer.
 */
#pragma once

// Stand-ins for the parameter tables, the state capture and application, and the buffer mapper,
// which the VST3 wrapper uses until the shared versions exist; same shapes, so the switch is a
// change of names.

#include "channel_buffer.hpp"
#include "parameter_set.hpp"
#include "params/bool_parameter.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"
#include "port_layout.hpp"
#include "state/plugin_state.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::wrapper::vst3::detail
{

struct ParameterRecord
{
    params::ParameterRef handle;
    std::string id;
    std::uint32_t hash = 0;
    std::string group_path;
};
// h = h * 31 + byte with 32-bit wraparound, then the top bit is cleared so the result fits a
// non-negative int32; for example "a" (byte 97) gives 97, and "ab" gives 97 * 31 + 98 = 3105.
inline std::uint32_t parameter_id_hash(std::string_view id)
{
    std::uint32_t h = 0;
    for (unsigned char b : id)
        h = h * 31 + b;
    return h & 0x7FFFFFFF;
}
inline std::vector<ParameterRecord>
collect_parameter_records(const std::vector<ParameterEntry>& entries)
{
    std::vector<ParameterRecord> records;
    for (const auto& e : entries)
        records.push_back({e.handle, e.id, parameter_id_hash(e.id), e.group_path});
    return records;
}
// hash_order keeps the entries' original order, while hashes_by_id is ordered by the id strings.
struct ParameterTables
{
    std::vector<ParameterRecord> records;
    std::vector<std::uint32_t> hash_order;
    std::unordered_map<std::uint32_t, params::ParameterRef> refs_by_hash;
    std::unordered_map<std::uint32_t, std::string> ids_by_hash;
    std::map<std::string, std::uint32_t> hashes_by_id;
    std::unordered_map<params::ParameterRef, std::uint32_t> hashes_by_ref;
    // Records are moved into the table only after the loop, because the loop reads them. If two
    // records share a key, the later one wins in that map.
    static ParameterTables build(std::vector<ParameterRecord> records)
    {
        ParameterTables t;
        for (const auto& r : records)
        {
            t.hash_order.push_back(r.hash);
            t.refs_by_hash[r.hash] = r.handle;
            t.ids_by_hash[r.hash] = r.id;
            t.hashes_by_id[r.id] = r.hash;
            t.hashes_by_ref[r.handle] = r.hash;
        }
        t.records = std::move(records);
        return t;
    }
};

// Parameters are visited in id order through hashes_by_id. An enum is saved by index, and a handle
// that is none of the four kinds is left out. at() always finds the hash, because build filled
// both maps from the same records.
inline state::PluginState collect_plugin_state(ParameterSet& set, const ParameterTables& tables,
                                               std::string_view version)
{
    state::PluginState s;
    s.version = version;
    for (const auto& [id, hash] : tables.hashes_by_id)
    {
        const auto& r = tables.refs_by_hash.at(hash);
        if (auto* f = r.as_float())
            s.params[id] = f->raw_value();
        else if (auto* i = r.as_int())
            s.params[id] = i->raw_value();
        else if (auto* b = r.as_bool())
            s.params[id] = b->raw_value();
        else if (auto* e = r.as_enum())
            s.params[id] = e->index();
    }
    s.fields = set.save_fields();
    return s;
}
inline void apply_state(const state::PluginState& state, ParameterSet& set,
                        const ParameterTables& tables, std::optional<float> rate)
{
    // Ids the tables do not know are skipped. A value whose stored type does not fit the
    // parameter's kind is ignored; int and enum parameters both take the int32 alternative.
    for (const auto& [id, value] : state.params)
    {
        auto h = tables.hashes_by_id.find(id);
        if (h == tables.hashes_by_id.end())
            continue;
        const auto& r = tables.refs_by_hash.at(h->second);
        if (auto* f = r.as_float(); f && std::holds_alternative<float>(value))
            f->set_plain(std::get<float>(value));
        if (auto* i = r.as_int(); i && std::holds_alternative<std::int32_t>(value))
            i->set_plain(std::get<std::int32_t>(value));
        if (auto* b = r.as_bool(); b && std::holds_alternative<bool>(value))
            b->set_plain(std::get<bool>(value));
        if (auto* e = r.as_enum(); e && std::holds_alternative<std::int32_t>(value))
            e->set_plain(std::get<std::int32_t>(value));
        // When a rate is given, the smoother is restarted for every known id, even if its value
        // was ignored. Fields are loaded only after all parameters.
        if (rate)
            r.restart_smoother(true, *rate);
    }
    set.load_fields(state.fields);
}

// ok is false when any main or auxiliary output channel received no host buffer.
struct MappedBlock
{
    ChannelBuffer main;
    AuxiliaryIo aux;
    bool ok = true;
    bool all_outputs_present() const { return ok; }
};
class BufferMapper
{
public:
    // Each auxiliary input copy starts with max_block samples, so the later resize(count) stays
    // within that storage while count is at most max_block.
    static BufferMapper allocate(const PortLayout& layout, std::uint32_t max_block)
    {
        BufferMapper m;
        m.main_slices_.resize(layout.main_out_channels.value_or(0));
        for (auto c : layout.aux_in_ports)
        {
            m.aux_in_copies_.emplace_back(c, std::vector<float>(max_block));
            m.aux_in_slices_.emplace_back(c);
        }
        for (auto c : layout.aux_out_ports)
            m.aux_out_slices_.emplace_back(c);
        m.aux_in_blocks_.resize(layout.aux_in_ports.size());
        m.aux_out_blocks_.resize(layout.aux_out_ports.size());
        return m;
    }
    MappedBlock map_vst3_block(std::uint32_t offset, std::uint32_t count,
                               const abi::ProcessData& data, bool has_main_in, bool has_main_out)
    {
        MappedBlock b;
        // Cleared first so that any channel the host leaves out stays empty and makes the block's
        // ok false.
        for (auto& s : main_slices_)
            s = {};
        // The main input is copied into the main output buffers, so the plug-in processes in place
        // on the output slices. The copy is skipped when the host already passes the same pointer
        // for both, and an output channel with no matching input channel is zeroed. The input is
        // only considered once the main output is mapped.
        if (has_main_out && data.numOutputs > 0 && data.outputs && data.outputs[0].channelBuffers32)
        {
            auto& out = data.outputs[0];
            for (std::size_t k = 0; k < main_slices_.size() && k < std::size_t(out.numChannels);
                 ++k)
                main_slices_[k] = std::span<float>(out.channelBuffers32[k] + offset, count);
            if (has_main_in && data.numInputs > 0 && data.inputs && data.inputs[0].channelBuffers32)
            {
                auto& in = data.inputs[0];
                for (std::size_t k = 0; k < main_slices_.size() && k < std::size_t(out.numChannels);
                     ++k)
                {
                    if (k < std::size_t(in.numChannels))
                    {
                        if (in.channelBuffers32[k] != out.channelBuffers32[k])
                            std::copy_n(in.channelBuffers32[k] + offset, count,
                                        main_slices_[k].data());
                    }
                    else
                        std::fill_n(main_slices_[k].data(), count, 0.0f);
                }
            }
        }
        // Auxiliary input buses follow the main input in the host's list when the layout has one.
        std::size_t first_aux_in = has_main_in ? 1 : 0;
        for (std::size_t i = 0; i < aux_in_copies_.size(); ++i)
        {
            std::size_t bus = first_aux_in + i;
            // std::max keeps a negative host count from converting to a huge unsigned bound.
            bool given = data.inputs && bus < std::size_t(std::max(data.numInputs, 0)) &&
                         data.inputs[bus].channelBuffers32;
            for (std::size_t k = 0; k < aux_in_copies_[i].size(); ++k)
            {
                auto& v = aux_in_copies_[i][k];
                // Shrinks or grows the copy to this sub-block's length.
                v.resize(count);
                if (given && k < std::size_t(data.inputs[bus].numChannels))
                    std::copy_n(data.inputs[bus].channelBuffers32[k] + offset, count, v.data());
                else
                    std::fill(v.begin(), v.end(), 0.0f);
                // The plug-in sees the owned copy, so writing into an auxiliary input never
                // touches the host's input buffer.
                aux_in_slices_[i][k] = v;
            }
            aux_in_blocks_[i] = ChannelBuffer(aux_in_slices_[i], count);
        }
        std::size_t first_aux_out = has_main_out ? 1 : 0;
        for (std::size_t i = 0; i < aux_out_slices_.size(); ++i)
        {
            std::size_t bus = first_aux_out + i;
            bool given = data.outputs && bus < std::size_t(std::max(data.numOutputs, 0)) &&
                         data.outputs[bus].channelBuffers32;
            for (std::size_t k = 0; k < aux_out_slices_[i].size(); ++k)
            {
                // Each auxiliary output channel is zeroed before processing, so a channel the
                // plug-in does not write outputs silence. A channel with no host buffer stays
                // empty.
                aux_out_slices_[i][k] = {};
                if (given && k < std::size_t(data.outputs[bus].numChannels))
                {
                    aux_out_slices_[i][k] =
                        std::span<float>(data.outputs[bus].channelBuffers32[k] + offset, count);
                    std::fill_n(aux_out_slices_[i][k].data(), count, 0.0f);
                }
            }
            aux_out_blocks_[i] = ChannelBuffer(aux_out_slices_[i], count);
        }
        b.main = ChannelBuffer(main_slices_, count);
        b.aux = AuxiliaryIo{aux_in_blocks_, aux_out_blocks_};
        // Only outputs decide ok; missing auxiliary inputs were already replaced by zeros.
        for (auto& s : main_slices_)
            b.ok = b.ok && !s.empty();
        for (auto& p : aux_out_slices_)
            for (auto& s : p)
                b.ok = b.ok && !s.empty();
        return b;
    }

private:
    std::vector<std::span<float>> main_slices_;
    // Indexed by auxiliary port, then channel, then sample.
    std::vector<std::vector<std::vector<float>>> aux_in_copies_;
    std::vector<std::vector<std::span<float>>> aux_in_slices_;
    std::vector<std::vector<std::span<float>>> aux_out_slices_;
    std::vector<ChannelBuffer> aux_in_blocks_;
    std::vector<ChannelBuffer> aux_out_blocks_;
};
} // namespace vorn::wrapper::vst3::detail

#pragma once

// Private stand-ins for wrapper support that the CLAP wrapper needs before the shared versions
// exist: parameter tables, the CLAP buffer mapper, the flush-to-zero guard, the C-string copy and
// state capture/apply. Replaced by the shared ones as they arrive.

#include "channel_buffer.hpp"
#include "parameter_set.hpp"
#include "port_layout.hpp"
#include "state/plugin_state.hpp"
#include "wrapper/clap/abi/plugin.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::wrapper::clap::detail
{

[[nodiscard]] std::uint32_t parameter_id_hash(std::string_view id);

struct ParameterTables
{
    std::vector<std::uint32_t> hash_order;
    std::unordered_map<std::uint32_t, params::ParameterRef> refs_by_hash;
    std::unordered_map<std::uint32_t, std::string> ids_by_hash;
    std::map<std::string, std::uint32_t> hashes_by_id;
    std::unordered_map<params::ParameterRef, std::uint32_t> hashes_by_ref;
    std::unordered_map<std::uint32_t, std::string> group_paths_by_hash;
    std::unordered_map<std::uint32_t, std::uint32_t> voice_mod_ids_by_hash;

    [[nodiscard]] static ParameterTables build(const std::vector<ParameterEntry>& entries);
};

// Switches flush-to-zero on for its lifetime and restores the caller's mode.
class FlushToZeroGuard
{
public:
    FlushToZeroGuard();
    ~FlushToZeroGuard();
    FlushToZeroGuard(const FlushToZeroGuard&) = delete;
    FlushToZeroGuard& operator=(const FlushToZeroGuard&) = delete;

private:
    bool switched_on_;
};

void copy_to_c_buffer(char* buffer, std::size_t capacity, std::string_view text);

[[nodiscard]] state::PluginState
collect_plugin_state(ParameterSet& set, const ParameterTables& tables, std::string_view version);
void apply_state(const state::PluginState& state, ParameterSet& set, const ParameterTables& tables,
                 std::optional<float> sample_rate);

struct ClapHostBuffers
{
    const abi::clap_audio_buffer* inputs = nullptr;
    std::uint32_t input_count = 0;
    const abi::clap_audio_buffer* outputs = nullptr;
    std::uint32_t output_count = 0;
    bool has_main_input = false;
    bool has_main_output = false;
    std::uint32_t first_aux_input = 0;
    std::uint32_t first_aux_output = 0;
};

struct MappedBlock
{
    ChannelBuffer& main;
    std::span<ChannelBuffer> aux_inputs;
    std::span<ChannelBuffer> aux_outputs;
};

// Lays the host's CLAP buffers out as the plug-in's views, one sub-block at a time. Sized at
// activation; map_clap_block never allocates within the announced block size.
class BufferMapper
{
public:
    [[nodiscard]] static BufferMapper allocate(const PortLayout& layout, std::uint32_t max_block);

    [[nodiscard]] MappedBlock map_clap_block(std::uint32_t offset, std::uint32_t count,
                                             const ClapHostBuffers& host);
    // Whether every slice of the main block and of every auxiliary output is non-empty.
    [[nodiscard]] bool all_outputs_non_empty() const;

private:
    std::uint32_t main_channels_ = 0;
    std::vector<std::uint32_t> aux_in_channels_;
    std::vector<std::uint32_t> aux_out_channels_;
    std::vector<std::span<float>> main_slices_;
    std::vector<std::vector<std::span<float>>> aux_in_slices_;
    std::vector<std::vector<std::vector<float>>> aux_in_copies_;
    std::vector<std::vector<std::span<float>>> aux_out_slices_;
    ChannelBuffer main_block_;
    std::vector<ChannelBuffer> aux_in_blocks_;
    std::vector<ChannelBuffer> aux_out_blocks_;
};

} // namespace vorn::wrapper::clap::detail

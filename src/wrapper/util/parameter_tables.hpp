#pragma once

#include "parameter_set.hpp"
#include "params/parameter_ref.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::wrapper::util
{

// The host-visible number of a parameter id: h = h * 31 + byte over the id's bytes (unsigned,
// wrapping modulo 2^32), then the top bit cleared so the number is a non-negative 32-bit integer.
[[nodiscard]] std::uint32_t parameter_id_hash(std::string_view id);

// A wrapper's copy of one parameter list entry with its hash.
struct ParameterRecord
{
    params::ParameterRef handle{};
    std::string id{};
    std::uint32_t hash = 0;
    // Empty at the root.
    std::string group_path{};

    friend bool operator==(const ParameterRecord&, const ParameterRecord&) = default;
};

// One record per entry, in list order.
[[nodiscard]] std::vector<ParameterRecord>
collect_parameter_records(std::span<const ParameterEntry> entries);

// Which wrapper the tables are for: the CLAP one also needs the group paths and voice
// modulation ids by hash.
enum class TableSet
{
    Clap,
    Vst3,
};

// Lookups between host numbers, text ids and parameter handles, built once per instance and
// read-only afterwards, so any thread may read them without a lock. Every map is sized for all
// records before it is filled and never grows, so lookups on the audio thread do not allocate.
// When two records share a key the later one wins; hash_order then lists the hash twice.
struct ParameterTables
{
    // Position i is the host's parameter index i.
    std::vector<std::uint32_t> hash_order;
    std::unordered_map<std::uint32_t, params::ParameterRef> refs_by_hash;
    std::unordered_map<std::uint32_t, std::string> ids_by_hash;
    std::unordered_map<std::string, std::uint32_t> hashes_by_id;
    std::unordered_map<params::ParameterRef, std::uint32_t> hashes_by_ref;
    // CLAP only: the parameter's module path.
    std::unordered_map<std::uint32_t, std::string> group_paths_by_hash;
    // CLAP only: only parameters that have a voice modulation id.
    std::unordered_map<std::uint32_t, std::uint32_t> voice_mod_ids_by_hash;

    [[nodiscard]] static ParameterTables build(std::span<const ParameterRecord> records,
                                               TableSet set);

    // The parameter a host number names, or null. Never allocates.
    [[nodiscard]] const params::ParameterRef* find_ref(std::uint32_t hash) const;
    // The host number of a parameter, or nothing.
    [[nodiscard]] std::optional<std::uint32_t> find_hash(const params::ParameterRef& ref) const;
    // The text id a host number names, or null.
    [[nodiscard]] const std::string* find_id(std::uint32_t hash) const;
    // CLAP only: the voice modulation id of the parameter a host number names, or nothing (also
    // for a parameter without one). Never allocates.
    [[nodiscard]] std::optional<std::uint32_t> find_voice_mod_id(std::uint32_t hash) const;
};

} // namespace vorn::wrapper::util

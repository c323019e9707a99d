/*
 * Turns parameter ids into the multiply-by-31 hash the host sees and copies list entries into
 * records that carry that hash. From those records it builds the lookup maps an instance reads
 * afterwards. The maps key hash, id and handle against one another, and each find function returns
 * null or nothing for a key that is not in them.
 */
#include "wrapper/util/parameter_tables.hpp"

namespace vorn::wrapper::util
{
namespace
{

constexpr std::uint32_t hash_factor = 31;
constexpr std::uint32_t top_bit_cleared = 0x7FFFFFFF;

} // namespace

std::uint32_t parameter_id_hash(std::string_view id)
{
    std::uint32_t hash = 0;
    for (const char c : id)
    {
        // The byte goes in unsigned, so a byte of 0x80 or more adds 128 to 255 even where char is
        // signed, and the product wraps modulo 2^32. For "ab": 97, then 97 * 31 + 98 = 3105.
        hash = hash * hash_factor + static_cast<std::uint8_t>(c);
    }
    // Masking with 0x7FFFFFFF clears only bit 31: a running value of 0x80000005 returns 5.
    return hash & top_bit_cleared;
}

std::vector<ParameterRecord> collect_parameter_records(std::span<const ParameterEntry> entries)
{
    std::vector<ParameterRecord> records;
    records.reserve(entries.size());
    for (const auto& entry : entries)
    {
        // The braces follow ParameterRecord's member order: handle, id, hash, group_path.
        records.push_back({entry.handle, entry.id, parameter_id_hash(entry.id), entry.group_path});
    }
    return records;
}

ParameterTables ParameterTables::build(std::span<const ParameterRecord> records, TableSet set)
{
    ParameterTables tables;
    const std::size_t count = records.size();
    tables.hash_order.reserve(count);
    tables.refs_by_hash.reserve(count);
    tables.ids_by_hash.reserve(count);
    tables.hashes_by_id.reserve(count);
    tables.hashes_by_ref.reserve(count);
    // A Vst3 build leaves the two CLAP-only maps empty and unreserved.
    if (set == TableSet::Clap)
    {
        tables.group_paths_by_hash.reserve(count);
        tables.voice_mod_ids_by_hash.reserve(count);
    }
    for (const auto& record : records)
    {
        tables.hash_order.push_back(record.hash);
        // insert_or_assign, not insert, so a later record with an equal key replaces the earlier
        // one, while hash_order still keeps every record's hash.
        tables.refs_by_hash.insert_or_assign(record.hash, record.handle);
        tables.ids_by_hash.insert_or_assign(record.hash, record.id);
        tables.hashes_by_id.insert_or_assign(record.id, record.hash);
        tables.hashes_by_ref.insert_or_assign(record.handle, record.hash);
        if (set == TableSet::Clap)
        {
            tables.group_paths_by_hash.insert_or_assign(record.hash, record.group_path);
            // Only handles that have a voice modulation id get an entry; the rest are absent,
            // which find_voice_mod_id reports as nothing.
            if (const auto voice_mod_id = record.handle.voice_mod_id())
            {
                tables.voice_mod_ids_by_hash.insert_or_assign(record.hash, *voice_mod_id);
            }
        }
    }
    return tables;
}

const params::ParameterRef* ParameterTables::find_ref(std::uint32_t hash) const
{
    const auto found = refs_by_hash.find(hash);
    // The pointer stays valid as long as the tables are neither changed nor destroyed.
    return found != refs_by_hash.end() ? &found->second : nullptr;
}

std::optional<std::uint32_t> ParameterTables::find_hash(const params::ParameterRef& ref) const
{
    const auto found = hashes_by_ref.find(ref);
    if (found == hashes_by_ref.end())
    {
        return std::nullopt;
    }
    return found->second;
}

const std::string* ParameterTables::find_id(std::uint32_t hash) const
{
    const auto found = ids_by_hash.find(hash);
    return found != ids_by_hash.end() ? &found->second : nullptr;
}

std::optional<std::uint32_t> ParameterTables::find_voice_mod_id(std::uint32_t hash) const
{
    const auto found = voice_mod_ids_by_hash.find(hash);
    return found != voice_mod_ids_by_hash.end() ? std::optional(found->second) : std::nullopt;
}

} // namespace vorn::wrapper::util

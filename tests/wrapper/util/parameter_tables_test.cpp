/*
 * Checks the parameter lookup tables. parameter_id_hash turns an id into a 31-bit number.
 * collect_parameter_records turns entries into records holding id, hash, group path and handle, in
 * list order. ParameterTables::build indexes those records by hash, id and handle. The Clap set
 * also keeps group paths and voice modulation ids by hash, while the Vst3 set leaves those two
 * maps empty. Fixture supplies three parameters across nested groups, one of them with a voice
 * modulation id.
 */
#include "wrapper/util/parameter_tables.hpp"

#include "params/bool_parameter.hpp"
#include "params/float_parameter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

using vorn::ParameterEntry;
using vorn::params::BoolParameter;
using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::ParameterRef;
using vorn::wrapper::util::collect_parameter_records;
using vorn::wrapper::util::parameter_id_hash;
using vorn::wrapper::util::ParameterTables;
using vorn::wrapper::util::TableSet;

TEST(ParameterIdHash, Examples)
{
    struct Case
    {
        std::string id;
        std::uint32_t hash;
    };
    // The empty id hashes to 0. For output_gain, clearing the top bit takes 3470156797 -
    // 2147483648 = 1322673149.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"dry_wet", 1934471890},
        {"xov1fq", 1394091005},
        {"wndsz", 113275796},
        {"output", 1141971201},
        // Bytes count as unsigned: 0xC3 0xA9 ("é") is 195 * 31 + 169.
        {"\xC3\xA9", 6214},
        // Longer ids wrap modulo 2^32, then lose the top bit (3470156797 before).
        {"output_gain", 1322673149},
        {"threshold", 602006635},
        {"long_parameter_identifier", 1392448738},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(parameter_id_hash(row.id), row.hash) << row.id;
        // Every hash has bit 31 clear, so each one fits in 31 bits.
        EXPECT_EQ(parameter_id_hash(row.id) & 0x80000000u, 0u) << row.id;
    }
}

// Members are initialized in declaration order, so gain, voiced and bypass must stay above
// entries, which refers to them. gain has an empty group path, voiced sits in "Band 1" with voice
// modulation id 7, and bypass sits in the nested "Band 1/Inner".
struct Fixture
{
    FloatParameter gain{"Gain", 0.5f, FloatValueRange::proportional(0.0f, 1.0f)};
    FloatParameter voiced =
        FloatParameter("Voiced", 0.0f, FloatValueRange::proportional(0.0f, 1.0f))
            .with_voice_mod_id(7);
    BoolParameter bypass{"Bypass", false};
    std::vector<ParameterEntry> entries{
        {"gain", gain, ""},
        {"voiced", voiced, "Band 1"},
        {"bypass", bypass, "Band 1/Inner"},
    };
};

TEST(ParameterTables, MapsEveryDirectionInListOrder)
{
    Fixture f;
    // Records come out in entry order, so index 1 is "voiced" and carries its group path and its
    // handle.
    const auto records = collect_parameter_records(f.entries);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].id, "voiced");
    EXPECT_EQ(records[1].hash, parameter_id_hash("voiced"));
    EXPECT_EQ(records[1].group_path, "Band 1");
    EXPECT_EQ(records[1].handle, ParameterRef(f.voiced));

    const auto clap = ParameterTables::build(records, TableSet::Clap);
    const auto vst3 = ParameterTables::build(records, TableSet::Vst3);
    for (const auto* tables : {&clap, &vst3})
    {
        // hash_order lists the hashes in record order and is the same for both table sets.
        EXPECT_EQ(tables->hash_order, (std::vector<std::uint32_t>{parameter_id_hash("gain"),
                                                                  parameter_id_hash("voiced"),
                                                                  parameter_id_hash("bypass")}));
        for (const auto& record : records)
        {
            // ASSERT before the dereference, so a missing hash stops the test instead of reading
            // through null.
            ASSERT_NE(tables->find_ref(record.hash), nullptr);
            EXPECT_EQ(*tables->find_ref(record.hash), record.handle);
            EXPECT_EQ(tables->ids_by_hash.at(record.hash), record.id);
            EXPECT_EQ(tables->hashes_by_id.at(record.id), record.hash);
            EXPECT_EQ(tables->find_hash(record.handle), record.hash);
        }
        // A number no parameter has.
        EXPECT_EQ(tables->find_ref(12345), nullptr);
        FloatParameter stranger("Stranger", 0.0f, FloatValueRange::proportional(0.0f, 1.0f));
        // A handle that no record holds has no hash in either set.
        EXPECT_EQ(tables->find_hash(ParameterRef(stranger)), std::nullopt);
    }
    // The full nested path is kept as given, and a parameter with no group keeps an empty path.
    EXPECT_EQ(clap.group_paths_by_hash.at(parameter_id_hash("bypass")), "Band 1/Inner");
    EXPECT_EQ(clap.group_paths_by_hash.at(parameter_id_hash("gain")), "");
    EXPECT_EQ(clap.voice_mod_ids_by_hash,
              (std::unordered_map<std::uint32_t, std::uint32_t>{{parameter_id_hash("voiced"), 7}}));
    // The Vst3 build fills only the maps shared by both sets.
    EXPECT_TRUE(vst3.group_paths_by_hash.empty());
    EXPECT_TRUE(vst3.voice_mod_ids_by_hash.empty());
}

TEST(ParameterTables, FindsIdsAndVoiceModulationIdsByHash)
{
    Fixture f;
    const auto records = collect_parameter_records(f.entries);
    const auto clap = ParameterTables::build(records, TableSet::Clap);
    const auto vst3 = ParameterTables::build(records, TableSet::Vst3);
    struct Case
    {
        const char* name;
        const ParameterTables& tables;
        std::uint32_t hash;
        const char* id;
        std::optional<std::uint32_t> voice_mod_id;
    };
    // Each case names the set, a hash, the expected id or null for an unknown hash, and the
    // expected voice modulation id. The Clap gain case shows that a parameter without one yields
    // nullopt.
    const Case cases[] = {
        {"clap, with a voice modulation id", clap, parameter_id_hash("voiced"), "voiced", 7},
        {"clap, without one", clap, parameter_id_hash("gain"), "gain", std::nullopt},
        {"clap, unknown number", clap, 12345, nullptr, std::nullopt},
        // The VST3 tables hold no voice modulation ids.
        {"vst3, with a voice modulation id", vst3, parameter_id_hash("voiced"), "voiced",
         std::nullopt},
        {"vst3, unknown number", vst3, 12345, nullptr, std::nullopt},
    };
    for (const Case& row : cases)
    {
        // find_id returns a pointer into the table, or null when no record has this hash.
        const std::string* id = row.tables.find_id(row.hash);
        if (row.id == nullptr)
        {
            EXPECT_EQ(id, nullptr) << row.name;
        }
        else
        {
            ASSERT_NE(id, nullptr) << row.name;
            EXPECT_EQ(*id, row.id) << row.name;
        }
        EXPECT_EQ(row.tables.find_voice_mod_id(row.hash), row.voice_mod_id) << row.name;
    }
}

TEST(ParameterTables, LaterRecordsWinOnCollidingKeys)
{
    Fixture f;
    // "Aa" and "BB" share a hash (65 * 31 + 97 == 66 * 31 + 66).
    ASSERT_EQ(parameter_id_hash("Aa"), parameter_id_hash("BB"));
    // "Aa" and "BB" collide on one hash, and "gain" appears twice with different handles. In every
    // map a later record overwrites an earlier one with the same key. hash_order keeps all four
    // entries, duplicates included.
    const std::vector<ParameterEntry> entries{
        {"Aa", f.gain, ""}, {"BB", f.bypass, "g"}, {"gain", f.voiced, ""}, {"gain", f.gain, ""}};
    const auto tables = ParameterTables::build(collect_parameter_records(entries), TableSet::Clap);
    const auto collided = parameter_id_hash("Aa");
    EXPECT_EQ(tables.hash_order.size(), 4u);
    EXPECT_EQ(tables.hash_order[0], tables.hash_order[1]);
    // BB came after Aa, so the collided hash resolves to bypass, with BB's id and its group "g".
    EXPECT_EQ(*tables.find_ref(collided), ParameterRef(f.bypass));
    EXPECT_EQ(tables.ids_by_hash.at(collided), "BB");
    EXPECT_EQ(tables.group_paths_by_hash.at(collided), "g");
    // The second "gain" entry holds the gain handle and replaces the first, which held voiced.
    EXPECT_EQ(*tables.find_ref(parameter_id_hash("gain")), ParameterRef(f.gain));
    // The maps were sized for every record up front.
    EXPECT_GE(tables.refs_by_hash.bucket_count() * tables.refs_by_hash.max_load_factor(), 4.0f);
}

} // namespace

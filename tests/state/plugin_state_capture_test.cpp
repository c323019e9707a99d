/*
 * Tests saving a parameter set into a PluginState and applying one back. TestParams offers one
 * parameter of each kind plus free-form text fields. Instance pairs it with the CLAP parameter
 * tables that collect_plugin_state and apply_state both take. The cases cover the exact bytes and
 * key order of the JSON document, values that have no JSON form, and the StoredValue kind each
 * parameter yields. They also cover which stored kinds apply to which parameter, how out-of-range
 * values are treated, that a load settles smoothing but keeps modulation, and that saved text
 * loads into another instance unchanged.
 */
#include "state/plugin_state_capture.hpp"

#include "params/bool_parameter.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"
#include "state/state_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace vorn::params;
using vorn::state::apply_state;
using vorn::state::collect_plugin_state;
using vorn::state::PluginState;
using vorn::state::read_state_json;
using vorn::state::stored_value_of;
using vorn::state::StoredValue;
using vorn::state::write_state_json;
using vorn::wrapper::util::collect_parameter_records;
using vorn::wrapper::util::ParameterTables;
using vorn::wrapper::util::TableSet;

// Passed only to the smoother restart and to apply_state in the load test.
constexpr float sample_rate = 48000.0f;

class TestParams final : public vorn::ParameterSet
{
public:
    // The range 0 to 2 makes plain 1.0 equal to unit 0.5. The callback counts changes for the load
    // test.
    FloatParameter gain = FloatParameter("Gain", 0.5f, FloatValueRange::proportional(0.0f, 2.0f))
                              .with_smoothing(SmoothingKind::linear_ramp(100.0f))
                              .with_on_change([this](float) { ++gain_changes; });
    // Its "Analysis" group does not appear in the saved document.
    IntParameter size{"Size", 11, IntValueRange::proportional(6, 15)};
    BoolParameter bypass{"Bypass", false};
    // Mode has the keys "stereo" and "mono" and is saved by key. Shape has no keys and is saved by
    // index.
    EnumParameter mode{"Mode", 0, {"Stereo", "Mono"}, std::vector<std::string>{"stereo", "mono"}};
    // Its id is "Shape" with a capital, which the exact-bytes row of the apply test relies on.
    EnumParameter shape{"Shape", 1, {"Sine", "Square", "Saw"}};
    // Saved verbatim as a JSON string inside the document, so its inner quotes come out escaped.
    std::map<std::string, std::string> fields{{"editor-state", R"({"scale_factor":1.0})"}};
    std::map<std::string, std::string> loaded_fields;
    int gain_changes = 0;

    std::vector<vorn::ParameterEntry> list_params() override
    {
        return {{"gain", gain, ""},
                {"size", size, "Analysis"},
                {"bypass", bypass, ""},
                {"mode", mode, ""},
                {"Shape", shape, ""}};
    }
    std::map<std::string, std::string> save_fields() const override { return fields; }
    // Keeps whatever apply_state hands over, so tests can compare it.
    void load_fields(const std::map<std::string, std::string>& loaded) override
    {
        loaded_fields = loaded;
    }
};

struct Instance
{
    TestParams params;
    // Built from the same list the set reports. Members initialise in declaration order, so params
    // exists before the tables are built.
    ParameterTables tables =
        ParameterTables::build(collect_parameter_records(params.list_params()), TableSet::Clap);

    // "0.4.3" is written as the document's version.
    PluginState save() const { return collect_plugin_state(params, tables, "0.4.3"); }
    std::string save_text() const { return std::get<std::string>(write_state_json(save())); }
};

TEST(PluginStateCapture, SavesUnmodulatedValuesInIdOrder)
{
    Instance instance;
    instance.params.gain.set_plain(1.25f);
    ParameterRef(instance.params.gain).set_offset(0.25f); // modulation is never saved
    instance.params.size.set_plain(9);
    instance.params.bypass.set_plain(true);
    instance.params.mode.set_plain(1);
    instance.params.shape.set_plain(2);
    // Params come out sorted by id bytes, so "Shape" precedes "bypass". Mode is saved by its key
    // "mono", shape by index 2, and gain as the unmodulated 1.25.
    EXPECT_EQ(
        instance.save_text(),
        R"({"version":"0.4.3","params":{"Shape":{"i32":2},"bypass":{"bool":true},"gain":{"f32":1.25},"mode":{"string":"mono"},"size":{"i32":9}},"fields":{"editor-state":"{\"scale_factor\":1.0}"}})");
    // Saving twice without changes gives the same bytes.
    EXPECT_EQ(instance.save_text(), instance.save_text());
}

TEST(PluginStateCapture, ValuesWithoutAJsonFormStillGiveAReadableDocument)
{
    struct Case
    {
        const char* name;
        float gain;
        std::int32_t mode_index;
        bool gain_saved;
        const char* mode_key;
    };
    // A NaN or infinite gain has no JSON form and is left out. A keyed enum index outside its two
    // variants is clamped when saved: -4 gives "stereo" and 9 gives "mono".
    const Case cases[] = {
        {"NaN float is left out", std::numeric_limits<float>::quiet_NaN(), 0, false, "stereo"},
        {"infinite float is left out", -std::numeric_limits<float>::infinity(), 0, false, "stereo"},
        {"keyed enum below its variants saves the first", 1.0f, -4, true, "stereo"},
        {"keyed enum above its variants saves the last", 1.0f, 9, true, "mono"},
    };
    for (const auto& row : cases)
    {
        Instance instance;
        instance.params.gain.set_plain(row.gain);
        instance.params.mode.set_plain(row.mode_index);
        const auto state = instance.save();
        EXPECT_EQ(state.params.contains("gain"), row.gain_saved) << row.name;
        EXPECT_EQ(state.params.at("mode"), StoredValue(std::string(row.mode_key))) << row.name;
        // The written document must still parse and equal the in-memory save, including the
        // missing gain.
        const auto back = read_state_json(instance.save_text());
        ASSERT_TRUE(back.has_value()) << row.name;
        EXPECT_EQ(*back, state) << row.name;
    }
}

TEST(PluginStateCapture, StoredValueOfEachKind)
{
    // At defaults, gain 0.5 is an f32, size 11 an i32 and bypass a bool. Keyed mode gives its key,
    // and unkeyed shape gives index 1 as an i32.
    TestParams params;
    EXPECT_EQ(stored_value_of(params.gain), StoredValue(0.5f));
    EXPECT_EQ(stored_value_of(params.size), StoredValue(std::int32_t{11}));
    EXPECT_EQ(stored_value_of(params.bypass), StoredValue(false));
    EXPECT_EQ(stored_value_of(params.mode), StoredValue(std::string("stereo")));
    EXPECT_EQ(stored_value_of(params.shape), StoredValue(std::int32_t{1}));
}

TEST(PluginStateCapture, AppliesMatchingKindsAndSkipsTheRest)
{
    struct Case
    {
        const char* name;
        std::map<std::string, StoredValue> params;
        float gain;
        std::int32_t size;
        bool bypass;
        std::int32_t mode;
        std::int32_t shape;
    };
    // Every row starts from the defaults gain 0.5, size 11, bypass false, mode 0 and shape 1. So a
    // skipped entry shows up as that default.
    const Case cases[] = {
        {"nothing mentioned keeps every value", {}, 0.5f, 11, false, 0, 1},
        {"every kind",
         {{"gain", 1.5f},
          {"size", std::int32_t{7}},
          {"bypass", true},
          {"mode", std::string("mono")},
          {"Shape", std::int32_t{2}}},
         1.5f,
         7,
         true,
         1,
         2},
        {"unknown id is ignored",
         {{"removed", 1.0f}, {"size", std::int32_t{8}}},
         0.5f,
         8,
         false,
         0,
         1},
        {"float given an i32 keeps its value", {{"gain", std::int32_t{3}}}, 0.5f, 11, false, 0, 1},
        {"float above its range is held at the maximum", {{"gain", 7.5f}}, 2.0f, 11, false, 0, 1},
        {"float below its range is held at the minimum", {{"gain", -1.0f}}, 0.0f, 11, false, 0, 1},
        {"int given an f32 keeps its value", {{"size", 9.0f}}, 0.5f, 11, false, 0, 1},
        {"bool given an i32 keeps its value", {{"bypass", std::int32_t{1}}}, 0.5f, 11, false, 0, 1},
        {"unknown enum key keeps its value",
         {{"mode", std::string("surround")}},
         0.5f,
         11,
         false,
         0,
         1},
        {"keyed enum given an index takes it", {{"mode", std::int32_t{1}}}, 0.5f, 11, false, 1, 1},
        {"enum index outside the variants is kept",
         {{"Shape", std::int32_t{5}}},
         0.5f,
         11,
         false,
         0,
         5},
        {"enum given a bool keeps its value", {{"Shape", false}}, 0.5f, 11, false, 0, 1},
        {"ids are compared by their exact bytes",
         {{"shape", std::int32_t{0}}},
         0.5f,
         11,
         false,
         0,
         1},
    };
    for (const auto& row : cases)
    {
        Instance instance;
        // The stored version differs from the one saved above, and the fields are handed to
        // load_fields in every row, whatever the params do.
        apply_state({"9.9.9", row.params, {{"k", "v"}}}, instance.params, instance.tables,
                    std::nullopt);
        EXPECT_EQ(instance.params.gain.raw_value(), row.gain) << row.name;
        EXPECT_EQ(instance.params.size.raw_value(), row.size) << row.name;
        EXPECT_EQ(instance.params.bypass.raw_value(), row.bypass) << row.name;
        EXPECT_EQ(instance.params.mode.inner().raw_value(), row.mode) << row.name;
        // inner() reaches the enum's underlying index, which for Shape can be 5 even with three
        // variants.
        EXPECT_EQ(instance.params.shape.inner().raw_value(), row.shape) << row.name;
        EXPECT_EQ(instance.params.loaded_fields, (std::map<std::string, std::string>{{"k", "v"}}))
            << row.name;
    }
}

TEST(PluginStateCapture, ALoadSettlesSmoothersAndKeepsModulation)
{
    Instance instance;
    const ParameterRef gain(instance.params.gain);
    // A running smoother and an offset of 0.25 are set before the load, so the test sees what each
    // becomes.
    gain.restart_smoother(true, sample_rate);
    gain.set_offset(0.25f);
    const int changes_before = instance.params.gain_changes;
    apply_state({"", {{"gain", 1.0f}}, {}}, instance.params, instance.tables, sample_rate);
    EXPECT_EQ(instance.params.gain.raw_value(), 1.0f);
    EXPECT_EQ(instance.params.gain.mod_offset(), 0.25f);
    // Worked through: plain 1.0 on the range 0 to 2 is unit 0.5, and the 0.25 offset makes 0.75.
    EXPECT_FLOAT_EQ(instance.params.gain.unit_value(), (1.0f / 2.0f) + 0.25f);
    // The smoother sits at the new value with no ramp.
    EXPECT_FALSE(instance.params.gain.smoother().is_smoothing());
    EXPECT_FLOAT_EQ(instance.params.gain.smoother().current(), instance.params.gain.value());
    // The parameter's callback ran for the change.
    EXPECT_EQ(instance.params.gain_changes, changes_before + 1);
}

TEST(PluginStateCapture, SaveLoadRoundTripBetweenInstances)
{
    Instance source;
    // Non-default values, so a value the load dropped would show against the target's defaults.
    source.params.gain.set_plain(0.1f);
    source.params.size.set_plain(15);
    source.params.mode.set_plain(1);
    const std::string text = source.save_text();

    Instance target;
    const auto state = read_state_json(text);
    ASSERT_TRUE(state.has_value());
    apply_state(*state, target.params, target.tables, std::nullopt);
    // Equal bytes on the second save show that every param made the trip, since the target started
    // at its defaults.
    EXPECT_EQ(target.save_text(), text);
    EXPECT_EQ(target.params.loaded_fields, source.params.fields);
}

} // namespace

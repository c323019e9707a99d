// The extensions a host asks for by name: audio ports and their configurations, parameters with
// the flush, state, latency, tail, render and remote controls.

#include "clap_fixture.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace clap_tests
{
namespace
{

using ExtensionsTest = ClapTest;

// Each row pairs an extension id with whether the plug-in must answer it with a non-null pointer.
// The near misses ("clap.remote-controls" without its draft suffix, "clap.params.x" with an extra
// suffix, the empty id) require an exact match on the whole id, not a prefix match.
TEST_F(ExtensionsTest, GetExtensionAnswersKnownIdsOnly)
{
    auto instance = create();
    struct Row
    {
        const char* id;
        bool offered;
    };
    const Row rows[] = {
        {"clap.audio-ports", true},
        {"clap.audio-ports-config", true},
        {"clap.params", true},
        {"clap.state", true},
        {"clap.latency", true},
        {"clap.tail", true},
        {"clap.render", true},
        {"clap.remote-controls.draft/2", true},
        {"clap.gui", true},
        {"clap.timer-support", true},
        {"clap.posix-fd-support", true},
        {"clap.note-ports", false},
        {"clap.voice-info", false},
        {"clap.remote-controls", false},
        {"clap.params.x", false},
        {"", false},
    };
    for (const Row& row : rows)
    {
        // The row's id is streamed into the failure message, so a failing row names itself instead
        // of only showing true against false.
        EXPECT_EQ(instance->extension<void>(row.id) != nullptr, row.offered) << row.id;
    }
    // A null id skips the fixture's helper and goes straight to the ABI function pointer, so the
    // plug-in's own get_extension must answer null for it.
    EXPECT_EQ(instance->plugin()->get_extension(instance->plugin(), nullptr), nullptr);
}

// The host records every extension id the plug-in queries during create(). The comparison is
// whole-vector equality, so an extra, missing or reordered query fails the test.
TEST_F(ExtensionsTest, InitAsksForTheHostExtensionsInOrder)
{
    auto instance = create();
    // The timer and fd support are asked for when an editor opens.
    const std::vector<std::string> expected{"clap.gui", "clap.latency", "clap.params",
                                            "clap.voice-info", "clap.thread-check"};
    // Ids the plug-in asks for later, such as timer and fd support, must not appear here, or the
    // vector would be longer than expected.
    EXPECT_EQ(host.queried_extensions(), expected);
}

// Checks the default layout of two inputs and three outputs. Port ids run 0 to 4 across both
// directions, so an id is unique over inputs and outputs together. The main input pairs in place
// with id 2 (the main output), and the main output pairs with id 0.
TEST_F(ExtensionsTest, AudioPortsDescribeTheCurrentLayout)
{
    auto instance = create();
    const auto& ports =
        extension<abi::clap_plugin_audio_ports>(*instance, abi::CLAP_EXT_AUDIO_PORTS);
    const abi::clap_plugin* plugin = instance->plugin();
    struct Row
    {
        bool is_input;
        std::uint32_t index;
        abi::clap_id id;
        const char* name;
        std::uint32_t flags;
        std::uint32_t channels;
        const char* type;
        abi::clap_id pair;
    };
    const Row rows[] = {
        {true, 0, 0, "Input", abi::CLAP_AUDIO_PORT_IS_MAIN, 2, "stereo", 2},
        {true, 1, 1, "Sidechain Input", 0, 2, "stereo", abi::CLAP_INVALID_ID},
        {false, 0, 2, "Output", abi::CLAP_AUDIO_PORT_IS_MAIN, 2, "stereo", 0},
        {false, 1, 3, "Auxiliary Output 1", 0, 2, "stereo", abi::CLAP_INVALID_ID},
        {false, 2, 4, "Auxiliary Output 2", 0, 2, "stereo", abi::CLAP_INVALID_ID},
    };
    // The port count is asked per direction; the boolean selects inputs (true) or outputs (false).
    EXPECT_EQ(ports.count(plugin, true), 2u);
    EXPECT_EQ(ports.count(plugin, false), 3u);
    for (const Row& row : rows)
    {
        abi::clap_audio_port_info info{};
        // ASSERT stops the row loop at the first missing port, because the field checks after it
        // would only compare a zeroed info.
        ASSERT_TRUE(ports.get(plugin, row.index, row.is_input, &info)) << row.name;
        EXPECT_EQ(info.id, row.id) << row.name;
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.flags, row.flags) << row.name;
        EXPECT_EQ(info.channel_count, row.channels) << row.name;
        EXPECT_STREQ(info.port_type, row.type) << row.name;
        EXPECT_EQ(info.in_place_pair, row.pair) << row.name;
    }
    abi::clap_audio_port_info info{};
    // An index equal to the count is out of range: 2 for the two inputs and 3 for the three
    // outputs. A null info pointer must also be refused rather than written through.
    EXPECT_FALSE(ports.get(plugin, 2, true, &info));
    EXPECT_FALSE(ports.get(plugin, 3, false, &info));
    EXPECT_FALSE(ports.get(plugin, 0, true, nullptr));
}

// Lists both configurations, then selects one and reads the ports back. Selecting changes what the
// ports extension reports at once, but the plug-in only picks up the new layout at its next
// activation.
TEST_F(ExtensionsTest, PortConfigurationsListTheLayoutsAndSelectChangesTheCurrentOne)
{
    auto instance = create();
    const abi::clap_plugin* plugin = instance->plugin();
    const auto& configs =
        extension<abi::clap_plugin_audio_ports_config>(*instance, abi::CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto& ports =
        extension<abi::clap_plugin_audio_ports>(*instance, abi::CLAP_EXT_AUDIO_PORTS);
    // ASSERT, because the rows below index configurations 0 and 1 and would fail confusingly if
    // fewer existed.
    ASSERT_EQ(configs.count(plugin), 2u);

    struct Row
    {
        std::uint32_t index;
        const char* name;
        std::uint32_t inputs;
        std::uint32_t outputs;
        std::uint32_t main_channels;
        const char* type;
    };
    const Row rows[] = {
        {0, "Stereo with sidechain", 2, 3, 2, "stereo"},
        {1, "Mono", 1, 1, 1, "mono"},
    };
    for (const Row& row : rows)
    {
        abi::clap_audio_ports_config config{};
        ASSERT_TRUE(configs.get(plugin, row.index, &config)) << row.name;
        // A configuration's id is expected to equal its index in the list.
        EXPECT_EQ(config.id, row.index);
        EXPECT_STREQ(config.name, row.name);
        EXPECT_EQ(config.input_port_count, row.inputs) << row.name;
        EXPECT_EQ(config.output_port_count, row.outputs) << row.name;
        EXPECT_TRUE(config.has_main_input) << row.name;
        EXPECT_TRUE(config.has_main_output) << row.name;
        EXPECT_EQ(config.main_input_channel_count, row.main_channels) << row.name;
        EXPECT_EQ(config.main_output_channel_count, row.main_channels) << row.name;
        EXPECT_STREQ(config.main_input_port_type, row.type) << row.name;
        EXPECT_STREQ(config.main_output_port_type, row.type) << row.name;
    }
    abi::clap_audio_ports_config config{};
    // Index 2 equals the count and is refused, as is a null output pointer.
    EXPECT_FALSE(configs.get(plugin, 2, &config));
    EXPECT_FALSE(configs.get(plugin, 0, nullptr));

    // A refused select must leave the current layout untouched, so the output count stays at the
    // default 3.
    EXPECT_FALSE(configs.select(plugin, 2));
    EXPECT_EQ(ports.count(plugin, false), 3u);
    EXPECT_TRUE(configs.select(plugin, 1));
    EXPECT_EQ(ports.count(plugin, true), 1u);
    EXPECT_EQ(ports.count(plugin, false), 1u);
    abi::clap_audio_port_info info{};
    ASSERT_TRUE(ports.get(plugin, 0, false, &info));
    EXPECT_STREQ(info.port_type, "mono");
    // After the switch, ids are numbered across inputs first and then outputs. In mono the single
    // input takes id 0 and the single output id 1, just as the default layout's first output took
    // id 2 after two inputs.
    EXPECT_EQ(info.id, 1u);

    // The new layout reaches the plug-in at the next activation.
    ASSERT_TRUE(instance->activate(44100.0, 32, 512));
    // The probe records the main-output width of the layout the plug-in was last configured with.
    // It reads 1 here because activate applied the mono selection.
    EXPECT_EQ(probe().last_layout_main_out.load(), 1u);
    // Switching back to configuration 0 shows three outputs at once, while still activated.
    EXPECT_TRUE(configs.select(plugin, 0));
    EXPECT_EQ(ports.count(plugin, false), 3u);
}

// Rows are in the index order the host walks with get_info. Each id is hash_of the row's string
// id, min is always 0, and max and default are checked on the CLAP scale (for example steps: max
// 10, default 3).
TEST_F(ExtensionsTest, ParameterInfoFollowsTheParameters)
{
    auto instance = create();
    const abi::clap_plugin* plugin = instance->plugin();
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    struct Row
    {
        const char* id;
        const char* name;
        const char* module;
        std::uint32_t flags;
        double max;
        double default_value;
    };
    // The flags column is compared as raw numbers, exactly as get_info reports them.
    const Row rows[] = {
        {"gain", "Gain", "Main", 1056, 1.0, 0.5},
        {"secret", "Secret", "Main/Advanced", 12, 1.0, 0.25},
        {"frozen", "Frozen", "", 0, 1.0, 0.5},
        {"mode", "Mode", "Main", 1073, 2.0, 0.0},
        {"steps", "Steps", "Main/Advanced", 1057, 10.0, 3.0},
        {"enabled", "Enabled", "", 1057, 1.0, 1.0},
        {"cutoff", "Cutoff", "Filter", 3104, 1.0,
         static_cast<double>((1000.0f - 20.0f) / 19980.0f)},
        {"shape", "Shape", "Filter", 1057, 4.0, 0.0},
    };
    // The count must equal the 8 rows. The last test's check that a real instance has 8 parameters
    // relies on the same number.
    ASSERT_EQ(params.count(plugin), std::size(rows));
    for (std::uint32_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        abi::clap_param_info info{};
        // The loop index is the get_info index, so the rows must stay in the plug-in's parameter
        // order.
        ASSERT_TRUE(params.get_info(plugin, i, &info)) << row.id;
        EXPECT_EQ(info.id, hash_of(row.id)) << row.id;
        EXPECT_STREQ(info.name, row.name);
        EXPECT_STREQ(info.module, row.module);
        EXPECT_EQ(info.flags, row.flags) << row.id;
        EXPECT_EQ(info.cookie, nullptr) << row.id;
        EXPECT_EQ(info.min_value, 0.0) << row.id;
        EXPECT_EQ(info.max_value, row.max) << row.id;
        EXPECT_NEAR(info.default_value, row.default_value, 1e-6) << row.id;
    }
    abi::clap_param_info info{};
    // An index one past the last parameter is refused, as is a null info pointer.
    EXPECT_FALSE(params.get_info(plugin, std::size(rows), &info));
    EXPECT_FALSE(params.get_info(plugin, 0, nullptr));
}

// Converts values to text and back on the CLAP scale, then checks that malformed input and unknown
// ids are refused without writing outputs.
TEST_F(ExtensionsTest, ValuesAndTextsConvertOnTheClapScale)
{
    auto instance = create();
    const abi::clap_plugin* plugin = instance->plugin();
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    InputEvents events;
    // The mode is set through flush before any activation, so parameter values apply even on an
    // unactivated instance.
    events.param_value(0, hash_of("mode"), 1.0);
    params.flush(plugin, events.list(), nullptr);
    EXPECT_DOUBLE_EQ(clap_value(*instance, "mode"), 1.0);

    struct TextRow
    {
        const char* id;
        double value;
        const char* text;
    };
    const TextRow texts[] = {
        {"mode", 1.0, "Warm"},   {"mode", 2.0, "Hot"},   {"steps", 7.0, "7"},
        {"enabled", 0.0, "Off"}, {"gain", 0.25, "0.25"}, {"cutoff", 0.0, "20 Hz"},
        {"shape", 4.0, "Noise"},
    };
    // Each row is a round trip: value_to_text must produce the row's text, and text_to_value on
    // that text must return the row's value within 1e-6.
    for (const TextRow& row : texts)
    {
        char buffer[64];
        ASSERT_TRUE(
            params.value_to_text(plugin, hash_of(row.id), row.value, buffer, sizeof(buffer)))
            << row.id;
        EXPECT_STREQ(buffer, row.text);
        double parsed = -1.0;
        ASSERT_TRUE(params.text_to_value(plugin, hash_of(row.id), row.text, &parsed)) << row.text;
        EXPECT_NEAR(parsed, row.value, 1e-6) << row.text;
    }

    // A short buffer gets a cut, terminated text.
    char small[3];
    // A 3-byte buffer holds two characters plus the terminator, so "Hot" comes back as "Ho" and
    // the call still reports success.
    ASSERT_TRUE(params.value_to_text(plugin, hash_of("mode"), 2.0, small, sizeof(small)));
    EXPECT_STREQ(small, "Ho");

    struct BadRow
    {
        const char* name;
        abi::clap_id id;
        const char* text;
    };
    // Every bad row must make text_to_value return false and leave the output at the sentinel -7.
    // That shows a failed parse writes nothing.
    const BadRow bad[] = {
        {"text that does not parse", hash_of("steps"), "many"},
        {"not UTF-8", hash_of("mode"),
         "W\xff"
         "arm"},
        {"wrong case of a variant", hash_of("mode"), "warm"},
        {"unknown id", 12345, "1"},
        {"null text", hash_of("gain"), nullptr},
    };
    for (const BadRow& row : bad)
    {
        double value = -7.0;
        EXPECT_FALSE(params.text_to_value(plugin, row.id, row.text, &value)) << row.name;
        EXPECT_EQ(value, -7.0) << row.name;
    }
    double value = 0.0;
    char buffer[16];
    // Unknown ids and null output pointers are refused by get_value and value_to_text, as they
    // were by text_to_value.
    EXPECT_FALSE(params.get_value(plugin, 12345, &value));
    EXPECT_FALSE(params.get_value(plugin, hash_of("gain"), nullptr));
    EXPECT_FALSE(params.value_to_text(plugin, 12345, 0.5, buffer, sizeof(buffer)));
    EXPECT_FALSE(params.value_to_text(plugin, hash_of("gain"), 0.5, nullptr, 16));
}

// For each step count in the table, checks the steps parameter's exact whole-step value through
// flush, through a processed block and through text parsing. EXPECT_EQ is used, not EXPECT_NEAR,
// because a value just below the step would be truncated by the host.
TEST_F(ExtensionsTest, SteppedValuesReadBackAsTheWholeStepThatPlays)
{
    // Hosts truncate a stepped value to its step: each value the host reads must be the whole
    // step the plug-in plays, also where step / count in single precision times the count lands
    // just below the step (6, 10 to 12, 14, 18 to 20, 62 among these).
    const std::int32_t step_counts[] = {1, 2, 3, 6, 9, 10, 11, 12, 14, 18, 19, 20, 62};
    for (const std::int32_t count : step_counts)
    {
        // renew_probe gives each count a fresh probe. steps_top is set before create() so the
        // steps parameter is built with that top.
        renew_probe();
        probe().steps_top.store(count);
        auto instance = create();
        const abi::clap_plugin* plugin = instance->plugin();
        const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
        const std::uint32_t hash = hash_of("steps");
        // The plug-in-side parameter is read through the probe. A non-null as_int shows steps is
        // an integer parameter, and its value() is what the plug-in plays.
        const auto* steps = probe().params[static_cast<int>(ParamIndex::Steps)].as_int();
        ASSERT_NE(steps, nullptr);

        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, static_cast<std::uint32_t>(ParamIndex::Steps), &info));
        EXPECT_EQ(info.max_value, count);
        // The default is capped at the top: count 1 gives 1, count 2 gives 2, and counts of 3 or
        // more give 3.
        EXPECT_EQ(info.default_value, std::min(3, count)) << count << " steps";
        EXPECT_EQ(clap_value(*instance, "steps"), std::min(3, count)) << count << " steps";

        // Through the flush, through a processed block, and from a text the host parsed.
        ASSERT_TRUE(instance->activate(48000.0, 1, 64));
        ASSERT_TRUE(instance->start_processing());
        auto buffers = stereo_buffers(64);
        for (std::int32_t step = 0; step <= count; ++step)
        {
            // The block first sets the other end of the range, so the event at frame 10 must
            // actually move the value back. For example, with count 6, step 0 uses 6 and step 4
            // uses 0.
            const std::int32_t other = step == 0 ? count : 0;
            InputEvents flushed;
            flushed.param_value(0, hash, step);
            params.flush(plugin, flushed.list(), nullptr);
            EXPECT_EQ(clap_value(*instance, "steps"), step) << count << " steps, flush";
            EXPECT_EQ(steps->value(), step) << count << " steps, flush";

            InputEvents processed;
            // Two events for the same parameter in one block: the later one, at frame 10, must be
            // the value left after processing.
            processed.param_value(0, hash, other).param_value(10, hash, step);
            instance->process(*buffers, &processed, nullptr);
            EXPECT_EQ(clap_value(*instance, "steps"), step) << count << " steps, process";
            EXPECT_EQ(steps->value(), step) << count << " steps, process";

            double parsed = -1.0;
            const std::string text = std::to_string(step);
            // The text is the plain decimal step, as a host would pass it from user input, and
            // must parse to exactly that step.
            ASSERT_TRUE(params.text_to_value(plugin, hash, text.c_str(), &parsed));
            EXPECT_EQ(parsed, step) << count << " steps, text " << text;
        }
    }
}

// Flush applies value and modulation events without processing, ignores the transport and raw
// events, emits nothing, and tolerates null lists and a null plug-in.
TEST_F(ExtensionsTest, FlushAppliesValuesAndIgnoresTransport)
{
    auto instance = create();
    const abi::clap_plugin* plugin = instance->plugin();
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    InputEvents events;
    const abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_IS_PLAYING, 0.0, 0.0, 120.0);
    // Events carry times of 500 and 900, yet flush applies them with no block to place them in.
    events.param_value(500, hash_of("gain"), 0.125)
        .param_mod(900, hash_of("steps"), 2.0)
        .transport(transport)
        .raw(0, 0, 77);
    OutputEvents out;
    params.flush(plugin, events.list(), out.list());
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.125);
    // A modulation amount of 2 steps moves 3 of 10 steps to 5.
    EXPECT_EQ(clap_value(*instance, "steps"), 5.0);
    // None of these inputs makes flush emit output events.
    EXPECT_EQ(out.size(), 0u);
    // These two calls have no result to check; they must only return. Neither a missing list nor a
    // null plug-in may be dereferenced.
    params.flush(plugin, nullptr, nullptr);
    params.flush(nullptr, events.list(), out.list());
}

// Builds a state stream: an 8-byte little-endian length, where byte i holds bits 8i to 8i+7,
// followed by the document. The length is taken as given, not from the document, so callers can
// build headers that disagree with the payload. For example, length 5 writes 05 00 00 00 00 00 00
// 00.
std::vector<std::uint8_t> with_length(std::uint64_t length, std::string_view document)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
    {
        bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), document.begin(), document.end());
    return bytes;
}

// Decodes the 8-byte header the same way with_length encodes it. It then checks that the length
// covers exactly the remaining bytes and that the payload is a JSON-like object holding the
// version, the mode as a string and the note field.
TEST_F(ExtensionsTest, SavedStateIsALengthFollowedByTheDocument)
{
    auto instance = create();
    const std::vector<std::uint8_t> bytes = save(*instance);
    ASSERT_GE(bytes.size(), 8u);
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i)
    {
        length |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    // Equality here means nothing is padded or appended after the document.
    EXPECT_EQ(length, bytes.size() - 8);
    const std::string document(bytes.begin() + 8, bytes.end());
    EXPECT_EQ(document.front(), '{');
    EXPECT_NE(document.find("\"version\":\"0.1.0\""), std::string::npos) << document;
    EXPECT_NE(document.find("\"mode\":{\"string\":\"clean\"}"), std::string::npos) << document;
    EXPECT_NE(document.find("\"fields\":{\"note\":"), std::string::npos) << document;
    // Writing through a stream that takes one byte per call gives the same bytes.
    EXPECT_EQ(save(*instance, 1), bytes);
}

// Saves a source with four changed values, then loads each row's stream into a fresh target. A
// refused load must leave every value at its default (gain 0.5, mode 0, steps 3, enabled 1), so
// nothing from a partial read is applied.
TEST_F(ExtensionsTest, StateLoadsFromAnyStreamAndRefusesBrokenOnes)
{
    auto source = create();
    const auto& params = extension<abi::clap_plugin_params>(*source, abi::CLAP_EXT_PARAMS);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.75)
        .param_value(0, hash_of("mode"), 2.0)
        .param_value(0, hash_of("steps"), 9.0)
        .param_value(0, hash_of("enabled"), 0.0);
    params.flush(source->plugin(), events.list(), nullptr);
    const std::vector<std::uint8_t> saved = save(*source);
    const std::string document(saved.begin() + 8, saved.end());

    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t max_per_read;
        bool loads;
    };
    // Dropping the last 5 bytes leaves a header that claims more bytes than the stream holds.
    std::vector<std::uint8_t> truncated = saved;
    truncated.resize(saved.size() - 5);
    // The extra byte after the declared length must not be read, so this row still loads.
    std::vector<std::uint8_t> trailing = saved;
    trailing.push_back('x');
    // max_per_read 0 appears to mean no cap, since "all at once" uses it. A cap of 1 makes each
    // read return one byte, which tests that partial reads are accumulated.
    const Row rows[] = {
        {"all at once", saved, 0, true},
        {"one byte per read", saved, 1, true},
        {"bytes after the document are not read", trailing, 0, true},
        {"zero length", with_length(0, ""), 0, false},
        {"truncated document", truncated, 0, false},
        {"truncated length", std::vector<std::uint8_t>(saved.begin(), saved.begin() + 5), 0, false},
        {"empty stream", {}, 0, false},
        {"length far beyond the stream", with_length(1ull << 40, document), 0, false},
        {"length of all ones", with_length(~0ull, document), 0, false},
        {"not a document", with_length(5, "hello"), 0, false},
    };
    for (const Row& row : rows)
    {
        // A fresh target per row, so one row's load cannot leave values that the next row's checks
        // would see.
        auto target = create();
        const bool loaded = load(*target, row.bytes, row.max_per_read);
        EXPECT_EQ(loaded, row.loads) << row.name;
        const double expected_gain = row.loads ? 0.75 : 0.5;
        // Values on the CLAP scale come from f32 unit values times the step count.
        constexpr double tolerance = 1e-5;
        EXPECT_NEAR(clap_value(*target, "gain"), expected_gain, tolerance) << row.name;
        EXPECT_NEAR(clap_value(*target, "mode"), row.loads ? 2.0 : 0.0, tolerance) << row.name;
        EXPECT_NEAR(clap_value(*target, "steps"), row.loads ? 9.0 : 3.0, tolerance) << row.name;
        EXPECT_NEAR(clap_value(*target, "enabled"), row.loads ? 0.0 : 1.0, tolerance) << row.name;
        // The instance stays usable after a refused load.
        EXPECT_TRUE(load(*target, saved)) << row.name;
    }
}

// Each stream problem must make save or load return false: a stream built to fail, null streams, a
// stream missing its write or read function, and reads that report errors. The last line shows the
// instance still saves and loads afterwards.
TEST_F(ExtensionsTest, StateStreamsMayFail)
{
    auto instance = create();
    const auto& state = extension<abi::clap_plugin_state>(*instance, abi::CLAP_EXT_STATE);
    const abi::clap_plugin* plugin = instance->plugin();
    test_host::MemoryOStream failing(0, 4);
    EXPECT_FALSE(state.save(plugin, failing.stream()));
    EXPECT_FALSE(state.save(plugin, nullptr));
    EXPECT_FALSE(state.load(plugin, nullptr));
    test_host::MemoryOStream no_write;
    no_write.remove_write();
    EXPECT_FALSE(state.save(plugin, no_write.stream()));
    test_host::MemoryIStream no_read(save(*instance));
    no_read.remove_read();
    EXPECT_FALSE(state.load(plugin, no_read.stream()));
    test_host::MemoryIStream erroring(save(*instance));
    erroring.fail_reads();
    EXPECT_FALSE(state.load(plugin, erroring.stream()));
    EXPECT_TRUE(load(*instance, save(*instance)));
}

// The rows share one activated instance, so rescans is a running total: the unchanged state adds
// 0, the first changed state adds 1, loading it again adds 0 because values already match, and the
// refused configure still adds 1 because steps changed to 7.
TEST_F(ExtensionsTest, AStateLoadThatChangesValuesAsksTheHostToRescanThem)
{
    // The host reads the values again only when asked to; a load that changed none asks nothing.
    auto source = create();
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.75).param_value(0, hash_of("mode"), 2.0);
    extension<abi::clap_plugin_params>(*source, abi::CLAP_EXT_PARAMS)
        .flush(source->plugin(), events.list(), nullptr);
    // changed holds gain 0.75 and mode 2. changed_again additionally holds steps 7, so it differs
    // from what the instance has after loading changed.
    const std::vector<std::uint8_t> changed = save(*source);
    InputEvents more;
    more.param_value(0, hash_of("steps"), 7.0);
    extension<abi::clap_plugin_params>(*source, abi::CLAP_EXT_PARAMS)
        .flush(source->plugin(), more.list(), nullptr);
    const std::vector<std::uint8_t> changed_again = save(*source);

    auto instance = create();
    struct Row
    {
        const char* name;
        const std::vector<std::uint8_t>* state;
        bool configure_answer;
        bool loads;
        int rescans;
    };
    const std::vector<std::uint8_t> unchanged = save(*instance);
    const Row rows[] = {
        {"the values it has", &unchanged, true, true, 0},
        {"changed values", &changed, true, true, 1},
        {"the same state again", &changed, true, true, 1},
        {"a refused configure keeps the changed values", &changed_again, false, false, 2},
    };
    // The instance is activated so each load also configures. configure_answer then decides
    // whether the load succeeds.
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    for (const Row& row : rows)
    {
        probe().configure_answer = row.configure_answer;
        EXPECT_EQ(load(*instance, *row.state), row.loads) << row.name;
        EXPECT_EQ(host.params_rescan_calls.load(), row.rescans) << row.name;
    }
    // Only values changed, so the rescan asks the host for values alone.
    EXPECT_EQ(host.last_rescan_flags.load(), abi::CLAP_PARAM_RESCAN_VALUES);
    // Loaded on the main thread, the request is made at once.
    EXPECT_EQ(host.request_callback_calls.load(), 0);
    // The failed last load still left steps at 7, which is why it counted a rescan.
    EXPECT_NEAR(clap_value(*instance, "steps"), 7.0, 1e-5);
}

// A load before activation only loads fields. Once activated, a load configures again and resets,
// and a refused configure fails the load without resetting.
TEST_F(ExtensionsTest, LoadingReconfiguresOnlyAnActivatedInstance)
{
    auto instance = create();
    const std::vector<std::uint8_t> saved = save(*instance);
    EXPECT_TRUE(load(*instance, saved));
    EXPECT_EQ(probe().configure_calls.load(), 0);
    EXPECT_EQ(probe().reset_calls.load(), 0);
    // load_fields_calls counts the field loads; one load so far gives 1.
    EXPECT_EQ(probe().load_fields_calls.load(), 1);

    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(probe().configure_calls.load(), 1);
    EXPECT_TRUE(load(*instance, saved));
    // Activation configured once; this load is the second configure and the first reset.
    EXPECT_EQ(probe().configure_calls.load(), 2);
    EXPECT_EQ(probe().reset_calls.load(), 1);

    // A configure that refuses fails the load, but the values stay applied.
    auto source = create();
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.9);
    extension<abi::clap_plugin_params>(*source, abi::CLAP_EXT_PARAMS)
        .flush(source->plugin(), events.list(), nullptr);
    probe().configure_answer = false;
    // The load fails because configure refuses. The reset count stays at 1, so reset follows only
    // a configure that succeeded.
    EXPECT_FALSE(load(*instance, save(*source)));
    EXPECT_EQ(probe().reset_calls.load(), 1);
    EXPECT_NEAR(clap_value(*instance, "gain"), 0.9, 1e-6);
}

// In both rows the load configures a second time, with the activated stereo width of 2 rather than
// the selected mono. The processed block's channel count must match that width.
TEST_F(ExtensionsTest, LoadingKeepsThePluginConfiguredForTheActivatedLayout)
{
    // A layout selected after the last activation takes effect at the next one; a state loaded
    // in between must not configure the plug-in for it while process still lays the host's
    // buffers out for the activated layout (a host that selects while active, or processes
    // after deactivate).
    struct Row
    {
        const char* name;
        bool deactivate_first;
    };
    // The rows differ only in whether deactivate runs between activation and select.
    const Row rows[] = {{"selected while active", false}, {"selected after deactivate", true}};
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = create();
        const abi::clap_plugin* plugin = instance->plugin();
        const auto& configs = extension<abi::clap_plugin_audio_ports_config>(
            *instance, abi::CLAP_EXT_AUDIO_PORTS_CONFIG);
        ASSERT_TRUE(instance->activate(48000.0, 1, 256)) << row.name;
        if (row.deactivate_first)
        {
            plugin->deactivate(plugin);
        }
        ASSERT_TRUE(configs.select(plugin, 1)) << row.name;
        EXPECT_TRUE(load(*instance, save(*instance))) << row.name;
        // One configure from activate and one from the load.
        EXPECT_EQ(probe().configure_calls.load(), 2) << row.name;
        EXPECT_EQ(probe().last_layout_main_out.load(), 2u) << row.name;

        auto buffers = stereo_buffers(64);
        // No start_processing here; the row after deactivate processes as a host might after
        // deactivating.
        EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        // run_block is expected to run exactly once for the 64-frame block, with the stereo width
        // the configure used.
        ASSERT_EQ(probe().run_block_calls.load(), 1u) << row.name;
        EXPECT_EQ(probe().blocks[0].channels, probe().last_layout_main_out.load()) << row.name;

        // The next activation takes the selected layout.
        ASSERT_TRUE(instance->activate(48000.0, 1, 256)) << row.name;
        EXPECT_EQ(probe().last_layout_main_out.load(), 1u) << row.name;
        // Once mono is activated, a load keeps configuring with width 1.
        EXPECT_TRUE(load(*instance, save(*instance))) << row.name;
        EXPECT_EQ(probe().last_layout_main_out.load(), 1u) << row.name;
    }
}

// The rows run in order on one instance, so the mode carries over. "default" does not call set and
// gets Live. The unknown mode 7 is accepted and counts as Live, and the later realtime row
// switches back from offline.
TEST_F(ExtensionsTest, ActivationConfiguresWithTheSetupAndTheRenderMode)
{
    auto instance = create();
    const auto& render = extension<abi::clap_plugin_render>(*instance, abi::CLAP_EXT_RENDER);
    const abi::clap_plugin* plugin = instance->plugin();
    EXPECT_FALSE(render.has_hard_realtime_requirement(plugin));
    struct Row
    {
        const char* name;
        std::int32_t mode;
        vorn::RunMode expected;
    };
    const Row rows[] = {
        {"default", -1, vorn::RunMode::Live},
        {"offline", abi::CLAP_RENDER_OFFLINE, vorn::RunMode::Offline},
        {"unknown mode", 7, vorn::RunMode::Live},
        {"offline again", abi::CLAP_RENDER_OFFLINE, vorn::RunMode::Offline},
        {"realtime", abi::CLAP_RENDER_REALTIME, vorn::RunMode::Live},
    };
    for (const Row& row : rows)
    {
        // A mode of -1 marks a row that leaves the render mode as it is.
        if (row.mode >= 0)
        {
            EXPECT_TRUE(render.set(plugin, row.mode)) << row.name;
        }
        // Each row activates again; the probe's last_setup holds what that activation configured.
        ASSERT_TRUE(instance->activate(44100.0, 16, 1024)) << row.name;
        EXPECT_EQ(probe().last_setup.mode, row.expected) << row.name;
        // The sample rate arrives in the setup as a float; the block bounds pass through
        // unchanged.
        EXPECT_EQ(probe().last_setup.sample_rate, 44100.0f) << row.name;
        EXPECT_EQ(probe().last_setup.min_block, 16u) << row.name;
        EXPECT_EQ(probe().last_setup.max_block, 1024u) << row.name;
    }
}

// What set answers is what the audio gets: while activated in another mode the plug-in is
// configured with the new one at once (as a state load configures it), and a configure that
// refuses leaves the old mode in force and answers false. Unactivated, the mode waits for the
// next activate.
TEST_F(ExtensionsTest, RenderModeReachesAnActivatedPluginAtOnce)
{
    using vorn::RunMode;
    // Each row describes the instance state before set, the answer set must give, and how many
    // configures and resets set itself causes.
    struct Row
    {
        const char* name;
        bool activate;
        bool deactivate;
        bool start_processing;
        bool configure_refuses;
        std::int32_t mode;
        bool answer;
        // What set itself configures and resets.
        int configures;
        int resets;
        // The mode of the next state load (while activated) and of the next activate.
        RunMode next;
    };
    const Row rows[] = {
        {"not activated", false, false, false, false, abi::CLAP_RENDER_OFFLINE, true, 0, 0,
         RunMode::Offline},
        {"deactivated", true, true, false, false, abi::CLAP_RENDER_OFFLINE, true, 0, 0,
         RunMode::Offline},
        {"activated, same mode", true, false, false, false, abi::CLAP_RENDER_REALTIME, true, 0, 0,
         RunMode::Live},
        {"activated, unknown mode counts as realtime", true, false, false, false, 7, true, 0, 0,
         RunMode::Live},
        {"activated, offline", true, false, false, false, abi::CLAP_RENDER_OFFLINE, true, 1, 1,
         RunMode::Offline},
        {"processing, offline", true, false, true, false, abi::CLAP_RENDER_OFFLINE, true, 1, 1,
         RunMode::Offline},
        {"activated, configure refuses", true, false, false, true, abi::CLAP_RENDER_OFFLINE, false,
         1, 0, RunMode::Live},
    };
    for (const Row& row : rows)
    {
        // Fresh probe and instance per row, so counters and modes don't leak between rows.
        renew_probe();
        auto instance = create();
        const abi::clap_plugin* plugin = instance->plugin();
        const auto& render = extension<abi::clap_plugin_render>(*instance, abi::CLAP_EXT_RENDER);
        const auto& latency = extension<abi::clap_plugin_latency>(*instance, abi::CLAP_EXT_LATENCY);
        if (row.activate)
        {
            ASSERT_TRUE(instance->activate(44100.0, 16, 512)) << row.name;
        }
        if (row.deactivate)
        {
            instance->deactivate();
        }
        if (row.start_processing)
        {
            ASSERT_TRUE(instance->start_processing()) << row.name;
        }
        // Counts are taken after the setup steps, so only calls made by set itself are compared.
        const int configures = probe().configure_calls.load();
        const int resets = probe().reset_calls.load();
        probe().configure_answer = !row.configure_refuses;
        // A configure that set triggers hands over latency 32; latency.get then shows whether set
        // took the latency over.
        probe().configure_latency = 32;
        EXPECT_EQ(render.set(plugin, row.mode), row.answer) << row.name;
        EXPECT_EQ(probe().configure_calls.load() - configures, row.configures) << row.name;
        EXPECT_EQ(probe().reset_calls.load() - resets, row.resets) << row.name;
        // Example: "activated, configure refuses" configures once, resets 0 times and answers
        // false. Its next mode is Live, so the refused offline never takes hold.
        if (row.configures > 0)
        {
            // The activated setup but for its mode; the latency taken over as a state load does.
            EXPECT_EQ(probe().last_setup.mode, RunMode::Offline) << row.name;
            EXPECT_EQ(probe().last_setup.sample_rate, 44100.0f) << row.name;
            EXPECT_EQ(probe().last_setup.min_block, 16u) << row.name;
            EXPECT_EQ(probe().last_setup.max_block, 512u) << row.name;
            EXPECT_EQ(latency.get(plugin), 32u) << row.name;
        }
        // The refusal is lifted so the load and activate below succeed and show which mode is in
        // force.
        probe().configure_answer = true;
        // Only an instance still activated configures on load, so the load check runs only there.
        // Stopping and deactivating afterwards lets the final activate start clean.
        if (row.activate && !row.deactivate)
        {
            EXPECT_TRUE(load(*instance, save(*instance))) << row.name;
            EXPECT_EQ(probe().last_setup.mode, row.next) << row.name;
            instance->stop_processing();
            instance->deactivate();
        }
        // Every row, including the unactivated one, must carry the mode into the next activation.
        ASSERT_TRUE(instance->activate(44100.0, 16, 512)) << row.name;
        EXPECT_EQ(probe().last_setup.mode, row.next) << row.name;
    }
}

// The latency reported by configure reaches the host through latency_changed during activate, only
// when it differs from the last value told, and even when configure refuses.
TEST_F(ExtensionsTest, LatencyFromConfigureReachesTheHost)
{
    auto instance = create();
    const auto& latency = extension<abi::clap_plugin_latency>(*instance, abi::CLAP_EXT_LATENCY);
    const abi::clap_plugin* plugin = instance->plugin();
    // Before any configure the latency is 0.
    EXPECT_EQ(latency.get(plugin), 0u);

    probe().configure_latency = 128;
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(latency.get(plugin), 128u);
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    // The same latency again is no change.
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    // A refused configure still hands its latency over; the activation fails.
    probe().configure_latency = 64;
    probe().configure_answer = false;
    EXPECT_FALSE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(latency.get(plugin), 64u);
    EXPECT_EQ(host.latency_changed_calls.load(), 2);
    // Told inside activate only, and never by asking for a restart.
    EXPECT_EQ(host.latency_changed_outside_activate.load(), 0);
    EXPECT_EQ(host.request_restart_calls.load(), 0);
}

// A latency the block reports on the audio thread reaches latency.get at once. The host is asked
// for a main-thread callback, and serving that callback asks for a restart because the instance is
// activated.
TEST_F(ExtensionsTest, LatencyFromRunBlockReachesTheHostOnTheMainThread)
{
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing());
    probe().block_latency = 99;
    auto buffers = stereo_buffers(256);
    // A separate thread runs process, so the report comes from a thread other than the one serving
    // on_main_thread. join ensures the block has finished before the checks.
    std::thread audio([&] { instance->process(*buffers, nullptr, nullptr); });
    audio.join();
    EXPECT_EQ(instance->extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY)
                  ->get(instance->plugin()),
              99u);
    // One callback request and no restart yet: the restart is only asked from on_main_thread.
    EXPECT_EQ(host.request_callback_calls.load(), 1);
    EXPECT_EQ(host.request_restart_calls.load(), 0);
    // The instance is activated, so the host is asked to restart instead of being told of the
    // change.
    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(host.request_restart_calls.load(), 1);
    EXPECT_EQ(host.latency_changed_calls.load(), 0);
    // The restart's activate tells the host the latency it has not heard yet, once.
    instance->stop_processing();
    instance->deactivate();
    // The first activate tells the host of 99 once. The second finds nothing new, so the count
    // stays 1.
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    EXPECT_EQ(host.latency_changed_outside_activate.load(), 0);
    EXPECT_EQ(host.request_restart_calls.load(), 1);
}

TEST_F(ExtensionsTest, ALatencyUpdateThatArrivesAfterDeactivateWaitsForActivate)
{
    // The block's report is queued on the audio thread; the host deactivates before it serves
    // the callback. No restart is asked of a deactivated instance: its next activate tells.
    auto instance = create();
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    ASSERT_TRUE(instance->start_processing());
    probe().block_latency = 33;
    auto buffers = stereo_buffers(256);
    std::thread audio([&] { instance->process(*buffers, nullptr, nullptr); });
    audio.join();
    instance->stop_processing();
    instance->deactivate();
    // The callback is served after deactivate, so no restart is requested and no change is
    // reported.
    instance->plugin()->on_main_thread(instance->plugin());
    EXPECT_EQ(host.request_restart_calls.load(), 0);
    EXPECT_EQ(host.latency_changed_calls.load(), 0);
    // The pending 99 → 33 change is told once, inside this activate.
    ASSERT_TRUE(instance->activate(48000.0, 1, 256));
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    EXPECT_EQ(host.latency_changed_outside_activate.load(), 0);
}

// Expects three pages in section "Performance": a first group of nine parameters cut into "Mix 1"
// with eight and "Mix 2" with the ninth, padded with the invalid id. "Tone" keeps an empty slot
// between cutoff and shape.
TEST_F(ExtensionsTest, RemoteControlPagesCutLongPagesIntoRunsOfEight)
{
    auto instance = create();
    const auto& remote =
        extension<abi::clap_plugin_remote_controls>(*instance, abi::CLAP_EXT_REMOTE_CONTROLS);
    const abi::clap_plugin* plugin = instance->plugin();
    constexpr abi::clap_id none = abi::CLAP_INVALID_ID;
    struct Row
    {
        const char* page_name;
        std::array<abi::clap_id, 8> ids;
    };
    const Row rows[] = {
        {"Mix 1",
         {hash_of("gain"), hash_of("secret"), hash_of("frozen"), hash_of("mode"), hash_of("steps"),
          hash_of("enabled"), hash_of("cutoff"), hash_of("shape")}},
        {"Mix 2", {hash_of("gain"), none, none, none, none, none, none, none}},
        {"Tone", {hash_of("cutoff"), none, hash_of("shape"), none, none, none, none, none}},
    };
    // The count must be 3 pages; page_id follows the page index.
    ASSERT_EQ(remote.count(plugin), std::size(rows));
    for (std::uint32_t i = 0; i < std::size(rows); ++i)
    {
        abi::clap_remote_controls_page page{};
        ASSERT_TRUE(remote.get(plugin, i, &page));
        EXPECT_STREQ(page.section_name, "Performance");
        EXPECT_STREQ(page.page_name, rows[i].page_name);
        EXPECT_EQ(page.page_id, i);
        EXPECT_FALSE(page.is_for_preset);
        // All eight slots are compared, including padding, so an unfilled slot must hold
        // CLAP_INVALID_ID.
        for (std::size_t k = 0; k < 8; ++k)
        {
            EXPECT_EQ(page.param_ids[k], rows[i].ids[k]) << rows[i].page_name << " slot " << k;
        }
    }
    abi::clap_remote_controls_page page{};
    // Page index 3 equals the count and is refused, as is a null page pointer.
    EXPECT_FALSE(remote.get(plugin, 3, &page));
    EXPECT_FALSE(remote.get(plugin, 0, nullptr));
}

// A copy of the plug-in struct shares every function pointer but has null plugin_data. Each call
// through it, and each extension call given it, must refuse or do nothing instead of reaching an
// instance.
TEST_F(ExtensionsTest, EveryOperationRefusesAPluginWithoutData)
{
    auto instance = create();
    abi::clap_plugin broken = *instance->plugin();
    broken.plugin_data = nullptr;
    const abi::clap_plugin* p = &broken;
    EXPECT_FALSE(broken.init(p));
    EXPECT_FALSE(broken.activate(p, 48000.0, 1, 256));
    EXPECT_FALSE(broken.start_processing(p));
    // stop_processing, reset, deactivate and on_main_thread return nothing; they only have to
    // return without touching anything.
    broken.stop_processing(p);
    broken.reset(p);
    broken.deactivate(p);
    broken.on_main_thread(p);
    abi::clap_process process{};
    EXPECT_EQ(broken.process(p, &process), abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(broken.get_extension(p, abi::CLAP_EXT_PARAMS), nullptr);
    // A destroy without data is refused (and logged) without touching anything.
    broken.destroy(p);

    // The extension tables come from the real instance but are called with the broken plug-in, so
    // each must check the plug-in it is handed.
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    const auto& ports =
        extension<abi::clap_plugin_audio_ports>(*instance, abi::CLAP_EXT_AUDIO_PORTS);
    const auto& state = extension<abi::clap_plugin_state>(*instance, abi::CLAP_EXT_STATE);
    const auto& gui = extension<abi::clap_plugin_gui>(*instance, abi::CLAP_EXT_GUI);
    const auto& latency = extension<abi::clap_plugin_latency>(*instance, abi::CLAP_EXT_LATENCY);
    const auto& tail = extension<abi::clap_plugin_tail>(*instance, abi::CLAP_EXT_TAIL);
    double value = 0.0;
    abi::clap_param_info info{};
    EXPECT_EQ(params.count(p), 0u);
    EXPECT_FALSE(params.get_info(p, 0, &info));
    EXPECT_FALSE(params.get_value(p, hash_of("gain"), &value));
    EXPECT_EQ(ports.count(p, true), 0u);
    test_host::MemoryOStream out;
    EXPECT_FALSE(state.save(p, out.stream()));
    // The save is refused before anything is written to the stream.
    EXPECT_EQ(out.write_calls(), 0);
    EXPECT_FALSE(gui.create(p, "x11", false));
    EXPECT_EQ(latency.get(p), 0u);
    EXPECT_EQ(tail.get(p), 0u);
    // A null plug-in pointer is refused the same way as null data.
    EXPECT_EQ(params.count(nullptr), 0u);
    // The real instance is untouched.
    EXPECT_EQ(params.count(instance->plugin()), 8u);
}

// With the host's get_extension removed, create_plugin still returns a plug-in, but init must fail
// because it cannot query the host. destroy must still be callable after the failed init.
TEST_F(ExtensionsTest, InitAgainstAHostWithoutGetExtensionFails)
{
    host.remove_get_extension();
    const abi::clap_plugin_factory* factory = test_library().factory();
    const abi::clap_plugin* plugin =
        factory->create_plugin(factory, host.clap_host(), test_plugin_id);
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->init(plugin));
    plugin->destroy(plugin);
}

} // namespace
} // namespace clap_tests

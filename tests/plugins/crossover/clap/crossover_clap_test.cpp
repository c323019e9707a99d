// The crossover as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace crossover
{
namespace
{

namespace abi = vorn::wrapper::clap::abi;
using test_host::AudioBuffers;
using test_host::InputEvents;
using test_host::OutputEvents;
using vorn::testing::ClapPluginFixture;

// The fixture looks the plug-in up in the bundle by this id.
constexpr char PLUGIN_ID[] = "example.quennick.crossover";
// Frames per block in the single-block tests; buffers() sizes every port to this length.
constexpr std::uint32_t BLOCK = 512;
// Number of band output ports; with the main output, the host sees 1 + PORTS outputs.
constexpr std::uint32_t PORTS = 5;

// Parameter ids are hashes of the text ids, computed the same way the fixture does, so they can be
// compared with what the plug-in reports.
std::uint32_t id(std::string_view text)
{
    return ClapPluginFixture::id_hash(text);
}

// Throws if the plug-in does not offer the extension, so a missing extension fails the test
// instead of dereferencing null.
template <typename Record>
const Record& extension(ClapPluginFixture& fixture, const char* name)
{
    const Record* record = fixture.instance().extension<Record>(name);
    if (record == nullptr)
    {
        throw std::runtime_error(std::string("no extension ") + name);
    }
    return *record;
}

// Asks the extension on every call, so the result reflects the latency after the latest process
// call.
std::uint32_t latency(ClapPluginFixture& fixture)
{
    return extension<abi::clap_plugin_latency>(fixture, abi::CLAP_EXT_LATENCY)
        .get(fixture.instance().plugin());
}

// Stereo input, the silent main output and the five band ports.
std::unique_ptr<AudioBuffers> buffers()
{
    // One stereo input and 1 + PORTS stereo outputs, each BLOCK samples long.
    auto result = std::make_unique<AudioBuffers>(std::vector<std::uint32_t>{2},
                                                 std::vector<std::uint32_t>(1 + PORTS, 2), BLOCK);
    for (std::size_t c = 0; c < 2; ++c)
    {
        std::vector<float>& input = result->input(0, c);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            // A sine with channel 1 shifted by 7 samples, so the two channels differ and every
            // band gets signal.
            input[i] = std::sin(0.05f * static_cast<float>(i + 7 * c));
        }
    }
    return result;
}

TEST(CrossoverClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(CROSSOVER_CLAP, PLUGIN_ID);
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, PLUGIN_ID);
    EXPECT_STREQ(d.name, "Crossover");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.url, "https://quennick.example/plugins/crossover");
    EXPECT_STREQ(d.manual_url, "https://quennick.example/plugins/crossover");
    EXPECT_STREQ(d.version, "0.1.0");
    EXPECT_STREQ(d.description, "Cleanly split a signal into multiple bands");
    EXPECT_EQ(fixture.features(), (std::vector<std::string>{"audio-effect", "stereo", "utility"}));

    // Expected order of the parameter list; at each index the reported id must equal the hash of
    // the text at the same position.
    const char* const ids[] = {"bandcnt", "xov1fq", "xov2fq", "xov3fq", "xov4fq", "xovtyp"};
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(fixture.params().count(plugin), std::size(ids));
    for (std::uint32_t index = 0; index < std::size(ids); ++index)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(fixture.params().get_info(plugin, index, &info));
        EXPECT_EQ(info.id, id(ids[index])) << ids[index];
    }
    // Normalized 0 of the first crossover shows its lowest frequency; 1.0 of the type selects its
    // second variant.
    EXPECT_EQ(fixture.value_text("xov1fq", 0.0), "40 Hz");
    EXPECT_EQ(fixture.value_text("xovtyp", 1.0), "LR24 (LP)");
}

TEST(CrossoverClap, RemoteControlPage)
{
    ClapPluginFixture fixture(CROSSOVER_CLAP, PLUGIN_ID);
    const auto& controls =
        extension<abi::clap_plugin_remote_controls>(fixture, abi::CLAP_EXT_REMOTE_CONTROLS);
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(controls.count(plugin), 1u);
    abi::clap_remote_controls_page page{};
    ASSERT_TRUE(controls.get(plugin, 0, &page));
    EXPECT_STREQ(page.section_name, "Main");
    EXPECT_EQ(page.page_id, 0u);
    EXPECT_STREQ(page.page_name, "Main");
    // Value a page slot holds when no parameter is assigned to it.
    const std::uint32_t empty = 0xFFFFFFFF;
    // Band count and type take the first two slots, the next two are empty, and the four crossover
    // frequencies fill the last four.
    const std::uint32_t expected[] = {id("bandcnt"), id("xovtyp"), empty,        empty,
                                      id("xov1fq"),  id("xov2fq"), id("xov3fq"), id("xov4fq")};
    // expected has eight entries, so it must hold CLAP_REMOTE_CONTROLS_COUNT values for this loop
    // to stay in range.
    for (std::size_t slot = 0; slot < abi::CLAP_REMOTE_CONTROLS_COUNT; ++slot)
    {
        EXPECT_EQ(page.param_ids[slot], expected[slot]) << slot;
    }
    EXPECT_FALSE(page.is_for_preset);
}

TEST(CrossoverClap, AudioPorts)
{
    ClapPluginFixture fixture(CROSSOVER_CLAP, PLUGIN_ID);
    const auto& ports = extension<abi::clap_plugin_audio_ports>(fixture, abi::CLAP_EXT_AUDIO_PORTS);
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(ports.count(plugin, true), 1u);
    // One main output plus one output per band, 6 in all.
    ASSERT_EQ(ports.count(plugin, false), 1 + PORTS);
    abi::clap_audio_port_info info{};
    ASSERT_TRUE(ports.get(plugin, 0, true, &info));
    EXPECT_STREQ(info.name, "Input");
    EXPECT_EQ(info.channel_count, 2u);
    ASSERT_TRUE(ports.get(plugin, 0, false, &info));
    // The main output keeps this name and is left silent while the bands carry the signal.
    EXPECT_STREQ(info.name, "The Void");
    for (std::uint32_t port = 1; port <= PORTS; ++port)
    {
        ASSERT_TRUE(ports.get(plugin, port, false, &info));
        EXPECT_EQ(std::string(info.name), "Band " + std::to_string(port));
        EXPECT_EQ(info.channel_count, 2u);
    }
}

TEST(CrossoverClap, LatencyFollowsTheTypeWithoutAllocating)
{
    ClapPluginFixture fixture(CROSSOVER_CLAP, PLUGIN_ID);
    test_host::PluginInstance& instance = fixture.instance();
    // 48 kHz, with blocks of between 1 and BLOCK frames.
    ASSERT_TRUE(instance.activate(48000.0, 1, BLOCK));
    ASSERT_TRUE(instance.start_processing());
    auto audio = buffers();
    OutputEvents out;
    const InputEvents none;
    // The first block carries no events, so it runs the default IIR type.
    auto outcome = instance.process(*audio, &none, &out);
    ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    // Zero allocations are required on every process call, including the calls that switch the
    // type.
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(fixture), 0u);

    // "LR24 (LP)" is index 1 of one step.
    InputEvents to_fir;
    // An event at sample 0 switches to the linear-phase type; latency reads 3072 once this block
    // has run.
    to_fir.param_value(0, id("xovtyp"), 1.0);
    audio = buffers();
    outcome = instance.process(*audio, &to_fir, &out);
    ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(fixture), 3072u);
    // Eight more blocks of 512, 4096 samples in all, run the FIR path past its 3072 samples of
    // latency without allocating.
    for (int block = 0; block < 8; ++block)
    {
        audio = buffers();
        outcome = instance.process(*audio, &none, &out);
        EXPECT_EQ(outcome.counts.allocations, 0u) << block;
    }
    // The main output stays silent.
    for (std::size_t c = 0; c < 2; ++c)
    {
        // Only the last block's buffers are checked; the main output is all zeros there.
        EXPECT_EQ(audio->output(0, c), std::vector<float>(BLOCK, 0.0f));
    }

    InputEvents to_iir;
    // Switching back to the IIR type brings the reported latency back to 0 after this block.
    to_iir.param_value(0, id("xovtyp"), 0.0);
    audio = buffers();
    outcome = instance.process(*audio, &to_iir, &out);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(fixture), 0u);
    instance.stop_processing();
}

// Blocks long enough together to get past the linear-phase type's 3072 samples of latency.
constexpr std::uint32_t RUN_BLOCK = 1024;
constexpr int RUN_BLOCKS = 4;

// Per output port and channel, everything the host got in a run whose host gives the band ports
// in `missing` without buffers (a channel array of null), or, with `left_out`, gives only the
// ports below the first of them.
std::vector<std::vector<std::vector<float>>>
run_bands(int band_count, double type, const std::vector<std::uint32_t>& missing, bool left_out)
{
    // Each run uses a fresh instance, so a reference run and a pattern run start from the same
    // state.
    ClapPluginFixture fixture(CROSSOVER_CLAP, PLUGIN_ID);
    test_host::PluginInstance& instance = fixture.instance();
    EXPECT_TRUE(instance.activate(48000.0, 1, RUN_BLOCK));
    EXPECT_TRUE(instance.start_processing());
    // With left_out, only ports below the first missing one are given: missing {3, 4, 5} gives
    // ports 0, 1 and 2, and missing {1, ..., 5} gives the main output alone. Otherwise all 1 +
    // PORTS ports exist.
    const std::uint32_t ports = left_out && !missing.empty() ? missing.front() : 1 + PORTS;
    AudioBuffers audio(std::vector<std::uint32_t>{2}, std::vector<std::uint32_t>(ports, 2),
                       RUN_BLOCK);
    if (!left_out)
    {
        for (const std::uint32_t port : missing)
        {
            // Each port in missing keeps its position but has no channel buffers.
            audio.remove_output_channels(port);
        }
    }
    // Always sized for every port; ports the host did not give stay empty.
    std::vector<std::vector<std::vector<float>>> outputs(1 + PORTS,
                                                         std::vector<std::vector<float>>(2));
    for (int block = 0; block < RUN_BLOCKS; ++block)
    {
        InputEvents settings;
        // Parameters change only through events at the start of the first block; later blocks
        // carry none.
        if (block == 0)
        {
            // "bandcnt" counts 2 to 5 in three steps, "xovtyp" its two types in one.
            settings.param_value(0, id("bandcnt"), band_count - 2.0);
            settings.param_value(0, id("xovtyp"), type);
        }
        for (std::size_t c = 0; c < 2; ++c)
        {
            std::vector<float>& input = audio.input(0, c);
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                // The block * RUN_BLOCK offset continues the sine across blocks, so the input is
                // one unbroken signal.
                input[i] = std::sin(0.05f * static_cast<float>(block * RUN_BLOCK + i + 7 * c));
            }
        }
        // No output event list is passed.
        const auto outcome = instance.process(audio, &settings, nullptr);
        EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(outcome.counts.allocations, 0u);
        // Only the ports this run created are collected.
        for (std::uint32_t port = 0; port < ports; ++port)
        {
            for (std::size_t c = 0; c < 2; ++c)
            {
                const std::vector<float>& out = audio.output(port, c);
                outputs[port][c].insert(outputs[port][c].end(), out.begin(), out.end());
            }
        }
    }
    instance.stop_processing();
    return outputs;
}

// A host may give band ports it does not route without buffers, or not at all: the main output
// and every band it gives carry, sample for sample, what they carry with every port given.
TEST(CrossoverClap, BandPortsWithoutBuffersLeaveTheOthersAsTheyWere)
{
    // One way a host can withhold band ports; name is used only in failure messages.
    struct Pattern
    {
        const char* name;
        std::vector<std::uint32_t> missing;
        bool left_out;
    };
    const Pattern patterns[] = {
        {"upper three without buffers", {3, 4, 5}, false},
        {"upper three left out", {3, 4, 5}, true},
        {"a middle one without buffers", {3}, false},
        {"every band without buffers", {1, 2, 3, 4, 5}, false},
        {"every band left out", {1, 2, 3, 4, 5}, true},
    };
    // Covers both ends of the band range and both filter types; each combination gets its own
    // reference run with every port given.
    for (const int band_count : {2, 5})
    {
        for (const double type : {0.0, 1.0})
        {
            const auto reference = run_bands(band_count, type, {}, false);
            // The test drives the bands it compares.
            ASSERT_NE(reference[band_count][0],
                      std::vector<float>(reference[band_count][0].size(), 0.0f))
                << band_count << " " << type;
            for (const Pattern& pattern : patterns)
            {
                const std::string where = std::string(pattern.name) + ", " +
                                          std::to_string(band_count) + " bands, type " +
                                          std::to_string(type);
                const auto run = run_bands(band_count, type, pattern.missing, pattern.left_out);
                // Every port outside missing is compared, the main output included; in the
                // left_out patterns missing lists exactly the ports that were not given.
                for (std::uint32_t port = 0; port <= PORTS; ++port)
                {
                    if (std::find(pattern.missing.begin(), pattern.missing.end(), port) !=
                        pattern.missing.end())
                    {
                        continue;
                    }
                    for (std::size_t c = 0; c < 2; ++c)
                    {
                        // Exact equality: a withheld port must not change a single sample
                        // elsewhere.
                        EXPECT_EQ(run[port][c], reference[port][c])
                            << where << ", port " << port << " channel " << c;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace crossover

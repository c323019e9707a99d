// Glossomber as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace glossomber
{
namespace
{

using vorn::testing::ClapPluginFixture;
namespace abi = vorn::wrapper::clap::abi;

// This id is used to pick the plug-in out of the bundle, and the descriptor test checks that the
// plug-in reports the same id back.
constexpr const char* PLUGIN_ID = "example.quennick.glossomber";

TEST(GlossomberClap, DescriptorAndParameters)
{
    // Loads the plug-in built as GLOSSOMBER_CLAP and creates the instance that has this id.
    ClapPluginFixture fixture(GLOSSOMBER_CLAP, PLUGIN_ID);
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, PLUGIN_ID);
    EXPECT_STREQ(d.name, "Glossomber");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.url, "https://quennick.example/plugins/glossomber");
    EXPECT_STREQ(d.version, "0.1.0");
    EXPECT_STREQ(d.description, "Simulates a pitched down cracking voice");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "stereo", "glitch", "pitch-shifter"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    // There are exactly four parameters, and get_info reads them by index in the order pitch,
    // window size, overlap and mode.
    ASSERT_EQ(params.count(plugin), 4u);
    const char* const ids[] = {"pitch", "wndsz", "ovrlap", "mode"};
    const char* const names[] = {"Pitch", "Window Size", "Window Overlap", "Mode"};
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, i, &info));
        // The numeric CLAP id is the fixture's hash of the string id, so a host only sees the
        // expected ids while these strings stay as they are.
        EXPECT_EQ(info.id, ClapPluginFixture::id_hash(ids[i]));
        EXPECT_STREQ(info.name, names[i]);
    }

    // Continuous parameters are seen on the unit scale, stepped ones on their step scale.
    struct Case
    {
        const char* id;
        double clap_value;
        std::string text;
    };
    // Pitch 0.5 on the unit scale is the middle of a -5 to 5 octave range and 0.0 its bottom.
    // Window step 4 is order 10 (1024) and step 9 is order 15 (32768). Overlap steps 0 and 3 give
    // 4 and 32.
    const Case cases[] = {
        {"pitch", 0.5, "0.00 Octaves"}, {"pitch", 0.0, "-5.00 Octaves"},
        {"wndsz", 4.0, "1024"},         {"wndsz", 9.0, "32768"},
        {"ovrlap", 0.0, "4"},           {"ovrlap", 3.0, "32"},
        {"mode", 0.0, "Very broken"},   {"mode", 1.0, "Also very broken"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fixture.value_text(c.id, c.clap_value), c.text) << c.id << " " << c.clap_value;
    }
}

TEST(GlossomberClap, ReportsTheWindowAsLatencyAndProcessesWithoutAllocating)
{
    ClapPluginFixture fixture(GLOSSOMBER_CLAP, PLUGIN_ID);
    // Activates at 48 kHz with blocks of 1 to 256 frames.
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 256));
    const auto* latency =
        fixture.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // The reported latency is the default window of 1024 samples, order 10.
    EXPECT_EQ(latency->get(fixture.instance().plugin()), 1024u);

    ASSERT_TRUE(fixture.instance().start_processing());
    // One stereo input port and one stereo output port, each 256 frames long.
    test_host::AudioBuffers buffers({2}, {2}, 256);
    const test_host::InputEvents events;
    float loudest = 0.0f;
    for (std::size_t block = 0; block < 12; ++block)
    {
        for (std::size_t i = 0; i < 256; ++i)
        {
            const auto t = static_cast<float>(block * 256 + i);
            // Both channels carry the same sine of 0.13 radians per sample, about 993 Hz at 48
            // kHz, with the right channel at half the left's level.
            buffers.input(0, 0)[i] = 0.5f * std::sin(0.13f * t);
            buffers.input(0, 1)[i] = 0.25f * std::sin(0.13f * t);
        }
        const test_host::ProcessOutcome outcome =
            fixture.instance().process(buffers, &events, nullptr);
        EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        // The test host counts allocations per process call, and any allocation inside a block
        // fails that block.
        EXPECT_EQ(outcome.counts.allocations, 0u) << "block " << block;
        for (std::size_t i = 0; i < 256; ++i)
        {
            const float sample = std::abs(buffers.output(0, 0)[i]);
            // No frame has been added to the output before the first hop (128 samples of the
            // default 1024-sample window with overlap 8).
            if (block == 0 && i < 128)
            {
                ASSERT_EQ(sample, 0.0f) << "sample " << i;
            }
            loudest = std::max(loudest, sample);
        }
    }
    // Over the twelve blocks (3072 samples) some output must come through, so the zero check on
    // the first hop cannot be passed by silence alone.
    EXPECT_GT(loudest, 0.1f);
    fixture.instance().stop_processing();
}

TEST(GlossomberClap, AWindowSizeChangeReportsTheNewLatencyWithoutAllocating)
{
    ClapPluginFixture fixture(GLOSSOMBER_CLAP, PLUGIN_ID);
    const auto* plugin = fixture.instance().plugin();
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 256));
    ASSERT_TRUE(fixture.instance().start_processing());
    const auto* latency =
        fixture.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // Runs the main-thread callback once before the restart count is read, so that only the
    // callback after the window change can add to the count.
    plugin->on_main_thread(plugin);
    const int restarts_before = fixture.host().request_restart_calls.load();

    // Window size 2^11: step 5 of the 6 .. 15 range on CLAP's step scale.
    test_host::InputEvents events;
    events.param_value(0, ClapPluginFixture::id_hash("wndsz"), 5.0);
    test_host::AudioBuffers buffers({2}, {2}, 256);
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    // The latency is read right after the block that changed the window, before any main-thread
    // callback, and it already shows 2048.
    EXPECT_EQ(latency->get(plugin), 2048u);

    // While processing, the host is asked to restart the plug-in to take the new latency.
    plugin->on_main_thread(plugin);
    // The window change leads to exactly one restart request.
    EXPECT_EQ(fixture.host().request_restart_calls.load(), restarts_before + 1);
    fixture.instance().stop_processing();
}

} // namespace
} // namespace glossomber

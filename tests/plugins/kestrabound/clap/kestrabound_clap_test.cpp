// Kestrabound as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestrabound
{
namespace
{

using vorn::testing::ClapPluginFixture;

TEST(KestraboundClap, DescriptorAndParameter)
{
    // The second argument picks the plugin by its identifier within the bundle.
    ClapPluginFixture fixture(KESTRABOUND_CLAP, "example.quennick.kestrabound");
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, "example.quennick.kestrabound");
    EXPECT_STREQ(d.name, "Kestrabound");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.url, "https://quennick.example/plugins/kestrabound");
    EXPECT_STREQ(d.manual_url, "https://quennick.example/plugins/kestrabound");
    EXPECT_STREQ(d.version, "0.1.0");
    EXPECT_STREQ(d.description, "Plays SOS in Morse code when redlining");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "stereo", "mono", "utility"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(params.count(plugin), 1u);
    vorn::wrapper::clap::abi::clap_param_info info{};
    ASSERT_TRUE(params.get_info(plugin, 0, &info));
    // Parameter ids are the fixture's hash of the text id.
    EXPECT_EQ(info.id, ClapPluginFixture::id_hash("threshold"));
    EXPECT_STREQ(info.name, "Threshold");
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 1.0);
    // Only the default's rendered text is checked, and only for containing 0.00, so units or other
    // text around it do not matter.
    EXPECT_NE(fixture.value_text("threshold", info.default_value).find("0.00"), std::string::npos);
}

TEST(KestraboundClap, OneLoudSampleSoundsTheAlarmWithoutAllocating)
{
    ClapPluginFixture fixture(KESTRABOUND_CLAP, "example.quennick.kestrabound");
    // Activated at 48 kHz for blocks of 1 to 1024 frames.
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 1024));
    ASSERT_TRUE(fixture.instance().start_processing());
    test_host::AudioBuffers buffers({2}, {2}, 1024);
    std::fill(buffers.input(0, 0).begin(), buffers.input(0, 0).end(), 0.5f);
    std::fill(buffers.input(0, 1).begin(), buffers.input(0, 1).end(), 0.5f);
    // One right-channel sample at 2.0 is the only input over the 0 dB threshold; every other
    // sample is 0.5.
    buffers.input(0, 1)[0] = 2.0f;
    const test_host::InputEvents events;
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, vorn::wrapper::clap::abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    const std::vector<float>& left = buffers.output(0, 0);
    // Both outputs carry the same signal although only the right input went loud.
    EXPECT_EQ(left, buffers.output(0, 1));
    // The input is replaced by the tone, which never exceeds an eighth of the 0 dB threshold.
    const float peak = std::fabs(*std::max_element(
        left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    // An eighth of full scale is 0.125, so the tone's peak must lie in (0.12, 0.125].
    EXPECT_GT(peak, 0.12f);
    EXPECT_LE(peak, 0.125f);
    fixture.instance().stop_processing();
}

// A loud bounce: two seconds at 48 kHz, well over the 0 dB threshold all along.
constexpr std::uint32_t BOUNCE_SAMPLES = 96000;
// 96000 / 1024 is 93.75, so the bounce takes 94 blocks and only 768 samples of the last count.
constexpr std::uint32_t BOUNCE_BLOCK = 1024;

float loud_sample(std::uint32_t i, std::size_t channel)
{
    // An amplitude of 3 keeps most samples over the threshold, and the channel index offsets the
    // phase by one radian per channel so the channels differ.
    return 3.0f * std::sin(0.01f * static_cast<float>(i) + static_cast<float>(channel));
}

// Runs the bounce through the instance and answers how many samples came out other than they
// went in.
std::uint32_t bounce_changes(test_host::PluginInstance& instance)
{
    test_host::AudioBuffers buffers({2}, {2}, BOUNCE_BLOCK);
    const test_host::InputEvents events;
    std::uint32_t changed = 0;
    for (std::uint32_t start = 0; start < BOUNCE_SAMPLES; start += BOUNCE_BLOCK)
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::uint32_t i = 0; i < BOUNCE_BLOCK; ++i)
            {
                buffers.input(0, c)[i] = loud_sample(start + i, c);
            }
        }
        const test_host::ProcessOutcome outcome = instance.process(buffers, &events, nullptr);
        EXPECT_NE(outcome.status, vorn::wrapper::clap::abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(outcome.counts.allocations, 0u);
        // Whole blocks are processed, but samples past the end of the bounce are not counted.
        const std::uint32_t count = std::min(BOUNCE_BLOCK, BOUNCE_SAMPLES - start);
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::uint32_t i = 0; i < count; ++i)
            {
                // Changed samples are counted per channel, so the most possible is 2 × 96000.
                changed += buffers.output(0, c)[i] != buffers.input(0, c)[i] ? 1 : 0;
            }
        }
    }
    return changed;
}

// The host may switch the render mode without deactivating (for a bounce, say): the mode set
// answers for is the mode the audio gets, from the next block on.
TEST(KestraboundClap, TheRenderModeSetIsTheModeTheBounceGets)
{
    namespace abi = vorn::wrapper::clap::abi;
    using Mode = std::optional<abi::clap_plugin_render_mode>;
    struct Row
    {
        const char* name;
        Mode before_activate;
        // Set after one loud block has been processed.
        Mode while_processing;
        bool untouched;
    };
    // Offline rendering leaves the loud audio untouched, while realtime lets the alarm replace it,
    // whichever mode was set earlier.
    const Row rows[] = {
        {"offline before activate", abi::CLAP_RENDER_OFFLINE, {}, true},
        {"offline while processing", {}, abi::CLAP_RENDER_OFFLINE, true},
        {"back to realtime while processing", abi::CLAP_RENDER_OFFLINE, abi::CLAP_RENDER_REALTIME,
         false},
        {"realtime while processing", {}, abi::CLAP_RENDER_REALTIME, false},
    };
    for (const Row& row : rows)
    {
        ClapPluginFixture fixture(KESTRABOUND_CLAP, "example.quennick.kestrabound");
        test_host::PluginInstance& instance = fixture.instance();
        // Each row needs the render extension to switch modes.
        const auto* render = instance.extension<abi::clap_plugin_render>(abi::CLAP_EXT_RENDER);
        ASSERT_NE(render, nullptr);
        if (row.before_activate)
        {
            EXPECT_TRUE(render->set(instance.plugin(), *row.before_activate)) << row.name;
        }
        ASSERT_TRUE(instance.activate(48000.0, 1, BOUNCE_BLOCK)) << row.name;
        ASSERT_TRUE(instance.start_processing()) << row.name;
        if (row.while_processing)
        {
            test_host::AudioBuffers buffers({2}, {2}, BOUNCE_BLOCK);
            std::fill(buffers.input(0, 0).begin(), buffers.input(0, 0).end(), 2.0f);
            const test_host::InputEvents events;
            // One loud block gets processing under way before the mode switch; its output is not
            // examined.
            static_cast<void>(instance.process(buffers, &events, nullptr));
            // Set between blocks; the new mode must govern the bounce from its first block.
            EXPECT_TRUE(render->set(instance.plugin(), *row.while_processing)) << row.name;
        }
        const std::uint32_t changed = bounce_changes(instance);
        if (row.untouched)
        {
            EXPECT_EQ(changed, 0u) << row.name;
        }
        else
        {
            // The alarm replaces (nearly) every sample of the loud bounce.
            EXPECT_GT(changed, 2 * BOUNCE_SAMPLES * 9 / 10) << row.name;
        }
        instance.stop_processing();
    }
}

} // namespace
} // namespace kestrabound

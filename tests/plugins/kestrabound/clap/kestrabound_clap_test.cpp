// Kestrabound as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kestrabound
{
namespace
{

using vorn::testing::ClapPluginFixture;

TEST(KestraboundClap, DescriptorAndParameter)
{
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
    EXPECT_EQ(info.id, ClapPluginFixture::id_hash("threshold"));
    EXPECT_STREQ(info.name, "Threshold");
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 1.0);
    EXPECT_NE(fixture.value_text("threshold", info.default_value).find("0.00"), std::string::npos);
}

TEST(KestraboundClap, OneLoudSampleSoundsTheAlarmWithoutAllocating)
{
    ClapPluginFixture fixture(KESTRABOUND_CLAP, "example.quennick.kestrabound");
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 1024));
    ASSERT_TRUE(fixture.instance().start_processing());
    test_host::AudioBuffers buffers({2}, {2}, 1024);
    std::fill(buffers.input(0, 0).begin(), buffers.input(0, 0).end(), 0.5f);
    std::fill(buffers.input(0, 1).begin(), buffers.input(0, 1).end(), 0.5f);
    buffers.input(0, 1)[0] = 2.0f;
    const test_host::InputEvents events;
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, vorn::wrapper::clap::abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    const std::vector<float>& left = buffers.output(0, 0);
    EXPECT_EQ(left, buffers.output(0, 1));
    // The input is replaced by the tone, which never exceeds an eighth of the 0 dB threshold.
    const float peak = std::fabs(*std::max_element(
        left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_GT(peak, 0.12f);
    EXPECT_LE(peak, 0.125f);
    fixture.instance().stop_processing();
}

} // namespace
} // namespace kestrabound

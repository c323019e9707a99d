// Kestrabound as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kestrabound
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using vorn::testing::utf8_of;
using vorn::testing::Vst3PluginFixture;

TEST(KestraboundVst3, FactoryAndClassInformation)
{
    // The factory's class information must match these four expected strings field by field.
    vorn::testing::expect_vst3_class_info(KESTRABOUND_VST3,
                                          {"Kestrabound", "KestraboundQnck.", "Fx|Tools", "0.1.0"});
}

TEST(KestraboundVst3, OneThresholdParameterInDecibels)
{
    Vst3PluginFixture fixture(KESTRABOUND_VST3);
    const auto infos = fixture.parameters();
    ASSERT_EQ(infos.size(), 1U);
    const abi::ParameterInfo& info = infos[0];
    // The VST3 parameter ID is the one the fixture derives from the string id "threshold".
    EXPECT_EQ(info.id, Vst3PluginFixture::id("threshold"));
    EXPECT_EQ(utf8_of(info.title), "Threshold");
    EXPECT_EQ(utf8_of(info.shortTitle), "Threshold");
    EXPECT_EQ(utf8_of(info.units), " dB");
    // A step count of 0 marks a continuous parameter, and the flags allow automation and nothing
    // else.
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.unitId, abi::kRootUnitId);
    EXPECT_EQ(info.flags, abi::kCanAutomate);
    // No groups, so no units.
    EXPECT_TRUE(fixture.units().empty());

    // The number alone: the host shows the units beside it.
    EXPECT_EQ(fixture.value_text("threshold", info.defaultNormalizedValue), "0.00");
    // The default shows as 0.00 (a plain threshold of 1.0); the ends of the normalized range give
    // the −24 and +12 dB limits.
    EXPECT_EQ(fixture.value_text("threshold", 0.0), "-24.00");
    EXPECT_EQ(fixture.value_text("threshold", 1.0), "12.00");
}

TEST(KestraboundVst3, OneLoudSampleSoundsTheAlarmWithoutLatencyOrAllocation)
{
    Vst3PluginFixture fixture(KESTRABOUND_VST3);
    // 48 kHz with blocks of up to 1024 samples; the plug-in must report zero latency once active.
    ASSERT_TRUE(fixture.activate(48000.0, 1024));
    EXPECT_EQ(fixture.latency(), 0U);
    auto audio = fixture.audio(1024);
    std::fill(audio->input(0, 0).begin(), audio->input(0, 0).end(), 0.5f);
    std::fill(audio->input(0, 1).begin(), audio->input(0, 1).end(), 0.5f);
    // 2.0 on the right channel's first sample exceeds the 0 dB threshold and starts the alarm; the
    // remaining 0.5 samples stay below it.
    audio->input(0, 1)[0] = 2.0f;
    const auto outcome = fixture.process(*audio, 1024);
    EXPECT_EQ(outcome.result, abi::kResultOk);
    // No heap allocation may happen inside process.
    EXPECT_EQ(outcome.allocations, 0U);
    const std::vector<float>& left = audio->output(0, 0);
    // Both output channels carry the same signal, even though only the right input triggered.
    EXPECT_EQ(left, audio->output(0, 1));
    // The input is replaced by the tone, which never exceeds an eighth of the 0 dB threshold.
    const float peak = std::fabs(*std::max_element(
        left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
    EXPECT_GT(peak, 0.12f);
    EXPECT_LE(peak, 0.125f);

    // After pending main-thread work has run, latency is still 0 and no restart was requested of
    // the host.
    fixture.drain_main_thread();
    EXPECT_EQ(fixture.latency(), 0U);
    EXPECT_TRUE(fixture.restarts().empty());
}

TEST(KestraboundVst3, AnOfflineRenderPassesTheAudioThrough)
{
    Vst3PluginFixture fixture(KESTRABOUND_VST3);
    // Offline at 48 kHz with 256-sample blocks: 3.0 on both channels would trigger the alarm in
    // live mode, yet the output must equal the input.
    ASSERT_TRUE(fixture.activate(48000.0, 256, abi::kOffline));
    auto audio = fixture.audio(256);
    for (int channel = 0; channel < 2; ++channel)
    {
        std::fill(audio->input(0, channel).begin(), audio->input(0, channel).end(), 3.0f);
    }
    EXPECT_EQ(fixture.process(*audio, 256).result, abi::kResultOk);
    EXPECT_EQ(audio->output(0, 0), std::vector<float>(256, 3.0f));
    EXPECT_EQ(audio->output(0, 1), std::vector<float>(256, 3.0f));
}

} // namespace
} // namespace kestrabound

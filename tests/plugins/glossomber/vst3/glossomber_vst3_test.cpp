// Glossomber as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace glossomber
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::ParameterChanges;
using vorn::testing::utf8_of;
using vorn::testing::Vst3Audio;
using vorn::testing::Vst3PluginFixture;

abi::ParamID id(const char* text)
{
    return Vst3PluginFixture::id(text);
}

// Window sizes 2^6 .. 2^15 and overlaps 2^2 .. 2^5 as normalised values.
double window_value(int order)
{
    // Order 6 maps to 0 and 15 to 1, so order 10 is 4/9, which the parameter shows as 1024.
    return (order - 6) / 9.0;
}

double overlap_value(int order)
{
    // Order 2 maps to 0 and 5 to 1, with 1/3 per step.
    return (order - 2) / 3.0;
}

// A sine on both channels that continues from block to block.
void fill_sine(Vst3Audio& audio, std::size_t block, int samples)
{
    for (int i = 0; i < samples; ++i)
    {
        // The time index continues from the previous block only when every call passes the same
        // sample count.
        const auto t = static_cast<float>(block * static_cast<std::size_t>(samples) + i);
        audio.input(0, 0)[i] = 0.5f * std::sin(0.13f * t);
        audio.input(0, 1)[i] = 0.25f * std::sin(0.13f * t);
    }
}

TEST(GlossomberVst3, FactoryAndClassInformation)
{
    vorn::testing::expect_vst3_class_info(
        GLOSSOMBER_VST3, {"Glossomber", "Glossomber..Qnck", "Fx|Pitch Shift|Stereo", "0.1.0"});
}

TEST(GlossomberVst3, ParametersWithTheirTexts)
{
    Vst3PluginFixture fixture(GLOSSOMBER_VST3);
    const auto infos = fixture.parameters();
    const char* const ids[] = {"pitch", "wndsz", "ovrlap", "mode"};
    const char* const titles[] = {"Pitch", "Window Size", "Window Overlap", "Mode"};
    // Parameters are expected in exactly this order, index by index.
    ASSERT_EQ(infos.size(), std::size(ids));
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        EXPECT_EQ(infos[index].id, id(ids[index])) << ids[index];
        EXPECT_EQ(utf8_of(infos[index].title), titles[index]);
    }
    EXPECT_EQ(utf8_of(infos[0].units), " Octaves");
    // Nine steps give the ten window sizes 2^6 to 2^15, three give the four overlaps 2^2 to 2^5,
    // and one gives the two modes.
    EXPECT_EQ(infos[1].stepCount, 9);
    EXPECT_EQ(infos[2].stepCount, 3);
    EXPECT_EQ(infos[3].stepCount, 1);

    struct Case
    {
        const char* id;
        double normalized;
        std::string text;
    };
    const Case cases[] = {
        {"pitch", 0.5, "0.00"},
        {"pitch", 0.0, "-5.00"},
        {"wndsz", window_value(10), "1024"},
        {"wndsz", 1.0, "32768"},
        {"ovrlap", 0.0, "4"},
        {"ovrlap", 1.0, "32"},
        {"mode", 0.0, "Very broken"},
        {"mode", 1.0, "Also very broken"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fixture.value_text(c.id, c.normalized), c.text) << c.id << " " << c.normalized;
    }
}

TEST(GlossomberVst3, ReportsTheWindowAsLatencyAndProcessesWithoutAllocating)
{
    Vst3PluginFixture fixture(GLOSSOMBER_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, 256));
    // Without any parameter change the latency is the default 1024-sample window.
    EXPECT_EQ(fixture.latency(), 1024U);
    auto audio = fixture.audio(256);
    float loudest = 0.0f;
    for (std::size_t block = 0; block < 12; ++block)
    {
        fill_sine(*audio, block, 256);
        const auto outcome = fixture.process(*audio, 256);
        ASSERT_EQ(outcome.result, abi::kResultOk);
        // Every block, not just the first, must run without allocating.
        EXPECT_EQ(outcome.allocations, 0U) << "block " << block;
        for (std::size_t i = 0; i < 256; ++i)
        {
            const float sample = std::abs(audio->output(0, 0)[i]);
            // No frame has been added to the output before the first hop (128 samples of the
            // default 1024-sample window with overlap 8).
            if (block == 0 && i < 128)
            {
                ASSERT_EQ(sample, 0.0f) << "sample " << i;
            }
            loudest = std::max(loudest, sample);
        }
    }
    // Twelve blocks are 3072 samples, well past the 1024-sample latency, so the sine must have
    // come through by the end.
    EXPECT_GT(loudest, 0.1f);
}

TEST(GlossomberVst3, LatencyFollowsTheWindowSizeAndTheHostIsToldOncePerChange)
{
    Vst3PluginFixture fixture(GLOSSOMBER_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, 256));
    // Draining before taking the baseline keeps restart requests from activation out of the
    // comparison.
    fixture.drain_main_thread();
    std::vector<abi::int32> restarts = fixture.restarts();
    auto audio = fixture.audio(256);
    std::size_t block = 0;
    // Each order differs from the one before, starting against the default 10, so every step is a
    // real change that must be announced once.
    for (const int order : {11, 15, 6, 9, 10})
    {
        ParameterChanges change;
        change.add(id("wndsz"), 0, window_value(order));
        fill_sine(*audio, block++, 256);
        const auto outcome = fixture.process(*audio, 256, &change);
        ASSERT_EQ(outcome.result, abi::kResultOk) << order;
        EXPECT_EQ(outcome.allocations, 0U) << order;
        // The latency is already updated when the process call that carried the change returns.
        EXPECT_EQ(fixture.latency(), 1U << order);
        // The restart request reaches the host through the main thread, so it is drained before
        // the list is compared.
        fixture.drain_main_thread();
        restarts.push_back(abi::kLatencyChanged);
        EXPECT_EQ(fixture.restarts(), restarts) << order;

        // The same window again: nothing new for the host.
        fill_sine(*audio, block++, 256);
        // Sending the same window value again must not add another restart request.
        ASSERT_EQ(fixture.process(*audio, 256, &change).result, abi::kResultOk);
        fixture.drain_main_thread();
        EXPECT_EQ(fixture.restarts(), restarts) << order;
    }
}

TEST(GlossomberVst3, EveryWindowSizeAndOverlapProcessesWithoutAllocating)
{
    constexpr int block = 2048;
    Vst3PluginFixture fixture(GLOSSOMBER_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, block));
    auto audio = fixture.audio(block);
    std::size_t count = 0;
    for (int window = 6; window <= 15; ++window)
    {
        for (int overlap = 2; overlap <= 5; ++overlap)
        {
            // Both change while processing; then enough blocks for a whole window.
            ParameterChanges change;
            change.add(id("wndsz"), 0, window_value(window));
            change.add(id("ovrlap"), 0, overlap_value(overlap));
            // Enough blocks to cover a whole window: for 2^15, 1 + 16 gives 18 blocks of 2048,
            // 36864 samples; for 2^6 it gives 2 blocks.
            const int blocks = 1 + (1 << window) / block;
            for (int b = 0; b <= blocks; ++b)
            {
                fill_sine(*audio, count++, block);
                // The changes arrive only with the first block of each pair of settings.
                const auto outcome = fixture.process(*audio, block, b == 0 ? &change : nullptr);
                ASSERT_EQ(outcome.result, abi::kResultOk) << window << " " << overlap;
                EXPECT_EQ(outcome.allocations, 0U)
                    << "window 2^" << window << ", overlap 2^" << overlap << ", block " << b;
                for (const float sample : audio->output(0, 0))
                {
                    ASSERT_TRUE(std::isfinite(sample)) << window << " " << overlap;
                }
            }
        }
    }
    // Delivers the restart requests still queued by the window changes.
    fixture.drain_main_thread();
}

} // namespace
} // namespace glossomber

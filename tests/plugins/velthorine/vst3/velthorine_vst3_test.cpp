// Velthorine as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"
#include "tests/plugins/velthorine/block_cut_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velthorine
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using block_cuts::TimedPoint;
using test_host::vst3::ParameterChanges;
using vorn::testing::utf8_of;
using vorn::testing::Vst3Audio;
using vorn::testing::Vst3PluginFixture;

// Frames per process call in the oversampling tests; the change offsets in those cases lie inside
// it, the last at BLOCK - 1 = 299.
constexpr int BLOCK = 300;

// Turns a parameter's text identifier into the ABI's numeric ParamID through the fixture, so the
// tests can name parameters by their string ids.
abi::ParamID id(const char* text)
{
    return Vst3PluginFixture::id(text);
}

// Overwrites every sample of both channels of input bus 0 with a sine of amplitude 0.7; channel 1
// is shifted by 11 samples of phase, so the two channels differ. Tests call it before each block
// so the input is known whatever the previous call left.
void fill_sine(Vst3Audio& audio)
{
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float>& input = audio.input(0, c);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            input[i] = 0.7f * std::sin(0.03f * static_cast<float>(i + 11 * c));
        }
    }
}

TEST(VelthorineVst3, FactoryAndClassInformation)
{
    vorn::testing::expect_vst3_class_info(
        VELTHORINE_VST3, {"Velthorine", "Velthorine.Qnck.", "Fx|Distortion", "0.1.0"});
}

// Parameters are checked by position: entry i must carry ids[i] and titles[i], so reordering the
// plug-in's parameters fails here.
TEST(VelthorineVst3, ParametersWithTheirTexts)
{
    Vst3PluginFixture fixture(VELTHORINE_VST3);
    const auto infos = fixture.parameters();
    const char* const ids[] = {"drive",       "warmth",        "aura",
                               "output_gain", "dry_wet_ratio", "oversampling_factor"};
    const char* const titles[] = {"Drive", "Warmth", "Aura", "Output Gain", "Mix", "Oversampling"};
    // An assertion rather than an expectation, so a wrong count stops the test before infos[5]
    // below could index past the end.
    ASSERT_EQ(infos.size(), std::size(ids));
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        EXPECT_EQ(infos[index].id, id(ids[index])) << ids[index];
        EXPECT_EQ(utf8_of(infos[index].title), titles[index]);
    }
    // The stage count 0 .. 4 is an integer of four steps; 2x by default.
    EXPECT_EQ(infos[5].stepCount, 4);
    // With four steps over stages 0..4, step 1 is 1/4 = 0.25, the 2x default.
    EXPECT_EQ(infos[5].defaultNormalizedValue, 0.25);
    EXPECT_EQ(utf8_of(infos[5].units), "x");
    // The texts show stage s as factor 2^s: normalized 1.0 is stage 4, shown as 16; 0.0 is stage
    // 0, shown as 1.
    EXPECT_EQ(fixture.value_text("oversampling_factor", 1.0), "16");
    EXPECT_EQ(fixture.value_text("oversampling_factor", 0.0), "1");
    EXPECT_EQ(fixture.value_text("aura", 1.0), "100");
    // The bottom of the output gain reads -40 dB, which the automation test below relies on as a
    // linear gain of 0.01.
    EXPECT_EQ(fixture.value_text("output_gain", 0.0), "-40.00");

    // The oversampling is typed as its factor in digits, with or without the unit "x" the host
    // shows beside them; the largest factor limits it.
    struct Typed
    {
        const char* text;
        std::optional<double> normalized;
    };
    // Traced cases: "+4" and "4 " give factor 4, stage 2, 0.5; "5" also lands on 0.5; "32" is held
    // to 16, 1.0; "0", "-2", "", "+" and a bare "x" give no value.
    const Typed typed[] = {
        {"16", 1.0},         {"+4", 0.5},          {"5", 0.5},          {"32", 1.0},  {"1", 0.0},
        {"0", std::nullopt}, {"", std::nullopt},   {"+", std::nullopt}, {"16x", 1.0}, {"2x", 0.25},
        {"x", std::nullopt}, {"-2", std::nullopt}, {"4 ", 0.5}};
    for (const Typed& t : typed)
    {
        // Comparing optionals checks both that a rejected text gives no value and that an accepted
        // one gives exactly the expected normalized value.
        EXPECT_EQ(fixture.value_from_text(id("oversampling_factor"), t.text), t.normalized)
            << '"' << t.text << '"';
    }
}

TEST(VelthorineVst3, SwitchingOversamplingWhileProcessingRestartsOncePerChange)
{
    Vst3PluginFixture fixture(VELTHORINE_VST3);
    ASSERT_TRUE(fixture.activate(44100.0, BLOCK));
    // 2x by default.
    EXPECT_EQ(fixture.latency(), 5U);
    // Runs queued main-thread work so the copy below already holds whatever restarts activation
    // requested; each case then expects exactly one more.
    fixture.drain_main_thread();
    std::vector<abi::int32> restarts = fixture.restarts();

    struct Case
    {
        double stages;
        abi::int32 offset;
        std::uint32_t latency;
    };
    // A change later in the block takes effect from its sample on, in the same call.
    const Case cases[] = {{4.0, 0, 11}, {0.0, 150, 0}, {3.0, BLOCK - 1, 10}, {2.0, 0, 8}};
    auto audio = fixture.audio(BLOCK);
    for (const Case& c : cases)
    {
        ParameterChanges changes;
        // Stage divided by the step count gives the normalized value, e.g. stage 3 becomes 0.75
        // (8x).
        changes.add(id("oversampling_factor"), c.offset, c.stages / 4.0);
        fill_sine(*audio);
        const auto outcome = fixture.process(*audio, BLOCK, &changes);
        ASSERT_EQ(outcome.result, abi::kResultOk) << c.stages;
        // Switching the oversampling inside process must not allocate.
        EXPECT_EQ(outcome.allocations, 0U) << c.stages;
        EXPECT_EQ(fixture.latency(), c.latency) << c.stages;
        // The latency restart reaches the host only through the main thread, so it is drained
        // before the list of restarts is compared.
        fixture.drain_main_thread();
        restarts.push_back(abi::kLatencyChanged);
        EXPECT_EQ(fixture.restarts(), restarts) << c.stages;

        // The next block keeps the latency and tells the host nothing new.
        fill_sine(*audio);
        // A call with no changes; the restart list must stay as it was.
        ASSERT_EQ(fixture.process(*audio, BLOCK).result, abi::kResultOk);
        fixture.drain_main_thread();
        EXPECT_EQ(fixture.restarts(), restarts) << c.stages;
    }
}

TEST(VelthorineVst3, AutomationInsideABlockTakesEffectFromItsSample)
{
    Vst3PluginFixture fixture(VELTHORINE_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, 1024));
    auto audio = fixture.audio(1024);
    // At the host rate with no drive and the full mix, the output is the input at the output gain.
    ParameterChanges host_rate;
    // At 1x the latency is 0, so output sample i lines up with input sample i and can be compared
    // directly.
    host_rate.add(id("oversampling_factor"), 0, 0.0);
    ASSERT_EQ(fixture.process(*audio, 1024, &host_rate).result, abi::kResultOk);
    ASSERT_EQ(fixture.latency(), 0U);

    constexpr abi::int32 change_at = 100;
    ParameterChanges quieter;
    // Normalized 0.0 is -40 dB, a gain of 0.01, placed at sample 100 of the block.
    quieter.add(id("output_gain"), change_at, 0.0);
    fill_sine(*audio);
    const auto outcome = fixture.process(*audio, 1024, &quieter);
    ASSERT_EQ(outcome.result, abi::kResultOk);
    EXPECT_EQ(outcome.allocations, 0U);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& input = audio->input(0, c);
        const std::vector<float>& output = audio->output(0, c);
        // Exact equality before the change means the gain in force up to sample 100 leaves samples
        // unchanged.
        for (int i = 0; i < change_at; ++i)
        {
            ASSERT_EQ(output[i], input[i]) << "channel " << c << " sample " << i;
        }
        // The 10 ms ramp to -40 dB starts at the change's sample and ends 480 samples later.
        EXPECT_LT(std::fabs(output[change_at]), std::fabs(input[change_at]));
        // 10 ms at 48 kHz is 480 samples, so from sample 580 on the output must be the input times
        // 0.01, within 1e-6.
        for (int i = change_at + 480; i < 1024; ++i)
        {
            ASSERT_NEAR(output[i], 0.01f * input[i], 1e-6f) << "channel " << c << " sample " << i;
        }
    }
    fixture.drain_main_thread();
    // After draining, the edit controller reports the automated point's value, so the host's view
    // follows the audio thread.
    EXPECT_EQ(fixture.normalized("output_gain"), 0.0);
}

TEST(VelthorineVst3, ProcessesAtSixteenTimesWithSplitsWithoutAllocating)
{
    Vst3PluginFixture fixture(VELTHORINE_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, BLOCK));
    auto audio = fixture.audio(BLOCK);
    // Automation inside the block splits it; drive, aura and mix ramp at 16x.
    ParameterChanges changes;
    // Normalized 1.0 selects stage 4, 16x.
    changes.add(id("oversampling_factor"), 0, 1.0);
    changes.add(id("drive"), 10, 0.75);
    changes.add(id("aura"), 90, 0.6);
    changes.add(id("dry_wet_ratio"), 200, 0.5);
    for (int block = 0; block < 6; ++block)
    {
        fill_sine(*audio);
        // Only the first block carries changes; the five later ones check that ramps still under
        // way stay finite and allocation-free.
        const auto outcome = fixture.process(*audio, BLOCK, block == 0 ? &changes : nullptr);
        ASSERT_EQ(outcome.result, abi::kResultOk);
        EXPECT_EQ(outcome.allocations, 0U) << block;
        for (int c = 0; c < 2; ++c)
        {
            for (const float sample : audio->output(0, c))
            {
                ASSERT_TRUE(std::isfinite(sample));
            }
        }
    }
    // 16x gives 11 samples of latency, matching the switching test.
    EXPECT_EQ(fixture.latency(), 11U);
}

// The signal through a fresh instance in blocks of the given lengths (repeated), each point sent in
// the call its time falls in. The calls run on one thread of their own, as a host's audio thread.
std::vector<std::vector<float>> run_in_cuts(const std::vector<std::vector<float>>& input,
                                            const std::vector<TimedPoint>& points,
                                            const std::vector<std::uint32_t>& blocks)
{
    Vst3PluginFixture fixture(VELTHORINE_VST3);
    // The longest cut sets both the activation's maximum block size and the size of the shared
    // buffers.
    const auto longest = static_cast<abi::int32>(*std::max_element(blocks.begin(), blocks.end()));
    EXPECT_TRUE(fixture.activate(block_cuts::CUT_SAMPLE_RATE, longest));
    auto audio = fixture.audio(longest);
    const auto frames = static_cast<abi::int32>(input[0].size());
    std::vector<std::vector<float>> output(input.size(), std::vector<float>(input[0].size()));
    const auto run = [&]
    {
        std::size_t next = 0;
        abi::int32 length = 0;
        // Cut lengths cycle through blocks, and the last call is clipped to the remaining frames:
        // blocks {64, 100} over 300 frames give calls of 64, 100, 64 and 72.
        for (abi::int32 start = 0, block = 0; start < frames; start += length, ++block)
        {
            length = std::min(
                static_cast<abi::int32>(blocks[static_cast<std::size_t>(block) % blocks.size()]),
                frames - start);
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                std::copy_n(input[c].begin() + start, length,
                            audio->input(0, static_cast<int>(c)).begin());
            }
            ParameterChanges changes;
            // Points are taken in order and the loop stops at the first one at or past this
            // block's end, so points must be sorted by time; each offset is relative to the block
            // start, e.g. time 130 in the block starting at 64 is offset 66.
            for (; next < points.size() &&
                   static_cast<abi::int32>(points[next].time) < start + length;
                 ++next)
            {
                const TimedPoint& point = points[next];
                changes.add(id(point.id), static_cast<abi::int32>(point.time) - start,
                            point.normalized);
            }
            const auto outcome = fixture.process_on_this_thread(*audio, length, &changes);
            EXPECT_EQ(outcome.result, abi::kResultOk);
            EXPECT_EQ(outcome.allocations, 0U);
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                std::copy_n(audio->output(0, static_cast<int>(c)).begin(), length,
                            output[c].begin() + start);
            }
        }
    };
    // The process calls run on a thread other than the one that built the fixture; joining before
    // returning makes the output complete.
    std::thread audio_thread(run);
    audio_thread.join();
    return output;
}

TEST(VelthorineVst3, OutputDoesNotDependOnWhereTheHostCutsBlocks)
{
    // The shared cut cases drive run_in_cuts with different block lengths and compare the outputs.
    block_cuts::expect_cuts_do_not_show(run_in_cuts);
}

TEST(VelthorineVst3, PointsThatRepeatAValueChangeNothing)
{
    block_cuts::expect_repeats_change_nothing(run_in_cuts);
}

} // namespace
} // namespace velthorine

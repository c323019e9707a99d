// Velthorine with every continuous parameter automated on every sample of long blocks: the VST3
// side walks the host's queues without allocating and plays exactly what CLAP plays for the same
// points.

#include "tests/plugins/support/clap_plugin_fixture.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace velthorine
{
namespace
{

namespace clap_abi = vorn::wrapper::clap::abi;
namespace vst3_abi = vorn::wrapper::vst3::abi;

constexpr char PLUGIN_ID[] = "example.quennick.velthorine";
constexpr double SAMPLE_RATE = 48000.0;
// Each block brings 5 x 4096 points, five times the 4096 a host block is commonly given.
constexpr std::uint32_t BLOCK = 4096;
// A second block checks that state and parameter values carry over from the first.
constexpr std::uint32_t BLOCKS = 2;
// Lanes are named by string id; the CLAP side hashes it with id_hash and the VST3 side maps it
// with id.
constexpr std::array<const char*, 5> LANES{"drive", "warmth", "aura", "output_gain",
                                           "dry_wet_ratio"};
constexpr std::size_t CHANNELS = 2;

using Signal = std::array<std::vector<float>, CHANNELS>;

// Lane `lane` at sample `sample` of the signal, on the scale both standards share for these
// parameters (0 to 1): a sine of its own rate and phase, so that every point moves its parameter.
double lane_value(std::size_t lane, std::uint32_t sample)
{
    // Lane 0 completes a cycle every 1500 samples and lane 4 every 4300, each a further 0.13 turns
    // out of phase; values stay within 0.1 to 0.9.
    const double cycles_per_sample = 1.0 / (1500.0 + 700.0 * static_cast<double>(lane));
    // `sample` is the absolute index, so each curve continues across the block boundary.
    const double turns = cycles_per_sample * sample + 0.13 * static_cast<double>(lane);
    return 0.5 + 0.4 * std::sin(2.0 * std::numbers::pi * turns);
}

float input_sample(std::size_t channel, std::uint32_t sample)
{
    // A 37-sample offset makes the channels differ; a slow and a fast sine together peak at no
    // more than 0.9.
    const auto t = static_cast<float>(sample + 37 * channel);
    return 0.6f * std::sin(0.021f * t) + 0.3f * std::sin(0.9f * t + 1.0f);
}

Signal run_clap()
{
    test_host::ClapLibrary library(VELTHORINE_CLAP);
    test_host::TestHost host;
    test_host::PluginInstance instance(library, host, PLUGIN_ID);
    EXPECT_TRUE(instance.activate(SAMPLE_RATE, 1, BLOCK));
    EXPECT_TRUE(instance.start_processing());
    test_host::AudioBuffers audio({CHANNELS}, {CHANNELS}, BLOCK);
    test_host::OutputEvents out;
    Signal output;
    for (std::uint32_t block = 0; block < BLOCKS; ++block)
    {
        test_host::InputEvents events;
        // CLAP gets one time-ordered list: at each sample, all five lanes in turn.
        for (std::uint32_t sample = 0; sample < BLOCK; ++sample)
        {
            for (std::size_t lane = 0; lane < LANES.size(); ++lane)
            {
                events.param_value(sample, vorn::testing::ClapPluginFixture::id_hash(LANES[lane]),
                                   lane_value(lane, block * BLOCK + sample));
            }
        }
        for (std::size_t c = 0; c < CHANNELS; ++c)
        {
            for (std::uint32_t sample = 0; sample < BLOCK; ++sample)
            {
                audio.input(0, c)[sample] = input_sample(c, block * BLOCK + sample);
            }
        }
        // Output events are cleared each block, so they do not pile up across blocks.
        out.clear();
        const auto outcome = instance.process(audio, &events, &out);
        EXPECT_NE(outcome.status, clap_abi::CLAP_PROCESS_ERROR) << block;
        // The host counts allocations during the process call; any count above zero fails the
        // block.
        EXPECT_EQ(outcome.counts.allocations, 0U) << block;
        for (std::size_t c = 0; c < CHANNELS; ++c)
        {
            output[c].insert(output[c].end(), audio.output(0, c).begin(), audio.output(0, c).end());
        }
    }
    instance.stop_processing();
    return output;
}

Signal run_vst3()
{
    vorn::testing::Vst3PluginFixture fixture(VELTHORINE_VST3);
    EXPECT_TRUE(fixture.activate(SAMPLE_RATE, static_cast<vst3_abi::int32>(BLOCK)));
    const auto audio = fixture.audio(static_cast<int>(BLOCK));
    Signal output;
    for (std::uint32_t block = 0; block < BLOCKS; ++block)
    {
        test_host::vst3::ParameterChanges changes;
        // VST3 keeps one queue per parameter, so the points go in lane by lane, each queue in
        // sample order; these are the same points CLAP gets.
        for (std::size_t lane = 0; lane < LANES.size(); ++lane)
        {
            for (std::uint32_t sample = 0; sample < BLOCK; ++sample)
            {
                changes.add(vorn::testing::Vst3PluginFixture::id(LANES[lane]),
                            static_cast<vst3_abi::int32>(sample),
                            lane_value(lane, block * BLOCK + sample));
            }
        }
        for (std::size_t c = 0; c < CHANNELS; ++c)
        {
            for (std::uint32_t sample = 0; sample < BLOCK; ++sample)
            {
                audio->input(0, static_cast<int>(c))[sample] =
                    input_sample(c, block * BLOCK + sample);
            }
        }
        const auto outcome = fixture.process(*audio, static_cast<vst3_abi::int32>(BLOCK), &changes);
        EXPECT_EQ(outcome.result, vst3_abi::kResultOk) << block;
        EXPECT_EQ(outcome.allocations, 0U) << block;
        for (std::size_t c = 0; c < CHANNELS; ++c)
        {
            const std::vector<float>& played = audio->output(0, static_cast<int>(c));
            output[c].insert(output[c].end(), played.begin(), played.end());
        }
    }
    return output;
}

TEST(VelthorineDenseAutomation, Vst3PlaysWhatClapPlaysWithoutAllocating)
{
    const Signal clap = run_clap();
    const Signal vst3 = run_vst3();
    for (std::size_t c = 0; c < CHANNELS; ++c)
    {
        ASSERT_EQ(vst3[c].size(), std::size_t{BLOCK} * BLOCKS);
        ASSERT_EQ(clap[c].size(), vst3[c].size());
        // std::mismatch finds the first sample that differs; comparing the index with the size
        // requires exact equality with no tolerance.
        const auto differs = std::mismatch(vst3[c].begin(), vst3[c].end(), clap[c].begin());
        const auto first_difference = static_cast<std::size_t>(differs.first - vst3[c].begin());
        EXPECT_EQ(first_difference, vst3[c].size())
            << "channel " << c << ": " << *differs.first << " against " << *differs.second;
    }
    // The automation reached the audio: the output is not the input.
    EXPECT_NE(vst3[0][BLOCK + 100], input_sample(0, BLOCK + 100));
}

} // namespace
} // namespace velthorine

/*
 * Tests the Velthorine effect through its plug-in interface. It covers the descriptor constants,
 * the parameter list and its text conversions, the latency reported for each oversampling stage
 * count, and the audio, which is checked against references built from bare OversamplerChain round
 * trips and the SlewShaper. Most tests build a plug-in with `configured`, which sets every
 * parameter and jumps its smoother before configure and reset_state. They then feed it through
 * `process`, which cuts the channels of one OwnedBuffer into blocks of cycled lengths. The
 * `round_trip` and `composed` helpers rebuild the expected output chunk by chunk of 32 host
 * samples, so exact or near-exact equality checks the plug-in's chunking, stage handling and
 * per-block parameter values.
 */
#include "velthorine.hpp"

#include "oversampling/oversampler_chain.hpp"
#include "plugin_interface.hpp"
#include "slew_shaper.hpp"
#include "tests/plugins/support/owned_buffer.hpp"
#include "tests/plugins/support/test_block_context.hpp"
#include "tests/plugins/support/test_setup_context.hpp"
#include "tests/plugins/velthorine/block_cut_cases.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using velthorine::Velthorine;
using velthorine::VelthorineParamSet;
using velthorine::oversampling::OversamplerChain;
using vorn::testing::OwnedBuffer;
using vorn::testing::TestBlockContext;
using vorn::testing::TestSetupContext;

// Checked at compile time, so a break in the interface shows as a build error rather than as a
// failing test.
static_assert(vorn::PluginInterface<Velthorine>);

constexpr float SAMPLE_RATE = 48000.0f;
// Aura is stored in radians over 0 to PI, so PI is its full scale: aura_to_text(PI) reads "100".
constexpr float PI = 3.1415927f;
// Every block these tests send is at most 256 samples, well under max_block.
const vorn::ProcessingSetup SETUP{.sample_rate = SAMPLE_RATE, .max_block = 4096};

// Installed as the panic hook only while a fatal error is expected; it does nothing, so the test
// sees only the thrown vorn::FatalError.
void silent_panic(std::string_view, const std::source_location&) {}

// Each default equals the plug-in's own default checked in ParametersInOrder, so a designated
// initialiser names only what a test changes.
struct Settings
{
    float drive = 0.0f;
    float warmth = 0.0f;
    float aura = 0.0f;
    float gain = 1.0f;
    float mix = 1.0f;
    // The plain value of oversampling_factor; the factor is 2 to this power, so 1 means 2x and 4
    // means 16x.
    std::int32_t stages = 1;
};

// Sets every parameter and jumps its smoother there, as a wrapper does at activation.
void apply(VelthorineParamSet& params, const Settings& s)
{
    // Set before the restarts below, since smoother step counts are measured in oversampled
    // samples and so depend on the stage count.
    params.oversampling_factor.set_plain(s.stages);
    params.drive.set_plain(s.drive);
    params.warmth.set_plain(s.warmth);
    params.aura.set_plain(s.aura);
    params.output_gain.set_plain(s.gain);
    params.dry_wet_ratio.set_plain(s.mix);
    // The stage count is an integer parameter with no smoother, so only the five float parameters
    // are restarted.
    for (vorn::params::FloatParameter* parameter :
         {&params.drive, &params.warmth, &params.aura, &params.output_gain, &params.dry_wet_ratio})
    {
        // Passing true jumps each smoother to its target, so the next block starts settled instead
        // of ramping; the comparisons with `composed` rely on constant values over a block.
        parameter->restart_smoother(true, SAMPLE_RATE);
    }
}

// Parameters are applied before configure so the latency reported there matches the stage count.
// EXPECT_TRUE is used because gtest's ASSERT macros need a void-returning function.
Velthorine configured(const Settings& settings, const vorn::PortLayout& layout)
{
    Velthorine plugin = Velthorine::create_default();
    apply(*plugin.params(), settings);
    TestSetupContext setup_context;
    EXPECT_TRUE(plugin.configure(layout, SETUP, setup_context));
    plugin.reset_state();
    return plugin;
}

std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 0.8f)
{
    // The same seed gives the same vector within one build, so two plug-ins can be fed identical
    // input; samples lie in [-amplitude, amplitude).
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> values(n);
    for (float& v : values)
    {
        v = distribution(random);
    }
    return values;
}

// Runs every channel of `input` through the plug-in in blocks of the given lengths (cycled).
std::vector<std::vector<float>> process(Velthorine& plugin,
                                        const std::vector<std::vector<float>>& input,
                                        const std::vector<std::size_t>& block_lengths,
                                        TestBlockContext& context)
{
    // Every channel is taken to have the length of channel 0, so `input` must not be empty.
    OwnedBuffer buffer(input.size(), input[0].size());
    for (std::size_t c = 0; c < input.size(); ++c)
    {
        buffer.channel(c) = input[c];
    }
    vorn::AuxiliaryIo aux;
    std::size_t start = 0;
    // `b` cycles through the lengths and the last block is cut to what remains: 100 samples with
    // {7} gives fourteen blocks of 7 and one of 2.
    for (std::size_t b = 0; start < input[0].size(); ++b)
    {
        const std::size_t n =
            std::min(block_lengths[b % block_lengths.size()], input[0].size() - start);
        // A window over all channels at [start, start + n), which the plug-in overwrites in place.
        vorn::ChannelBuffer view = buffer.view(start, n);
        // A block that does not ask to continue is recorded as a failure, but the loop still runs
        // the remaining blocks.
        EXPECT_EQ(plugin.run_block(view, aux, context), vorn::ProcessResult::continue_processing());
        start += n;
    }
    std::vector<std::vector<float>> output;
    for (std::size_t c = 0; c < input.size(); ++c)
    {
        output.push_back(buffer.channel(c));
    }
    return output;
}

// For tests that do not read the reported latency; by default the blocks are 256 samples long.
std::vector<std::vector<float>> process(Velthorine& plugin,
                                        const std::vector<std::vector<float>>& input,
                                        const std::vector<std::size_t>& block_lengths = {256})
{
    TestBlockContext context;
    return process(plugin, input, block_lengths, context);
}

// The input through a bare round trip of `stages` stages in chunks of 32.
std::vector<float> round_trip(std::vector<float> input, std::size_t stages)
{
    // The callback below leaves the upsampled chunk untouched, so the result is the chain's up-
    // and down-filtering alone, delayed by its latency: the reference for unshaped output.
    OversamplerChain chain(Velthorine::CHUNK_SAMPLES, Velthorine::MAX_STAGES);
    for (std::size_t start = 0; start < input.size(); start += Velthorine::CHUNK_SAMPLES)
    {
        const std::size_t n = std::min(Velthorine::CHUNK_SAMPLES, input.size() - start);
        chain.process_with(std::span<float>(input).subspan(start, n), n, stages,
                           [](std::span<float>) {});
    }
    return input;
}

TEST(Velthorine, Descriptor)
{
    EXPECT_EQ(Velthorine::NAME, "Velthorine");
    EXPECT_EQ(Velthorine::VENDOR, "Quennick");
    EXPECT_EQ(Velthorine::VERSION, "0.1.0");
    EXPECT_EQ(Velthorine::CLAP_ID, "example.quennick.velthorine");
    EXPECT_EQ(Velthorine::CLAP_MANUAL_URL, Velthorine::URL);
    EXPECT_EQ(Velthorine::CLAP_DESCRIPTION, "Slewline port with oversampling");
    std::vector<std::string_view> features;
    for (const vorn::FeatureLabel& label : Velthorine::CLAP_FEATURES)
    {
        features.push_back(label.text());
    }
    EXPECT_EQ(features,
              (std::vector<std::string_view>{"audio-effect", "stereo", "mono", "distortion"}));
    // The identifier is compared as its raw bytes read as characters.
    EXPECT_EQ(std::string(Velthorine::VST3_UID.begin(), Velthorine::VST3_UID.end()),
              "Velthorine.Qnck.");
    // Layout 0 is stereo and layout 1 is mono; tests feeding a single channel use layout 1.
    ASSERT_EQ(Velthorine::PORT_LAYOUTS.size(), 2u);
    EXPECT_EQ(Velthorine::PORT_LAYOUTS[0].main_in_channels, 2u);
    EXPECT_EQ(Velthorine::PORT_LAYOUTS[0].main_out_channels, 2u);
    EXPECT_EQ(Velthorine::PORT_LAYOUTS[1].main_in_channels, 1u);
    EXPECT_EQ(Velthorine::PORT_LAYOUTS[1].main_out_channels, 1u);
    EXPECT_TRUE(Velthorine::PORT_LAYOUTS[0].aux_out_ports.empty());
    EXPECT_TRUE(Velthorine::SPLIT_AT_AUTOMATION);
    EXPECT_EQ(Velthorine::NOTE_INPUT_MODE, vorn::NoteInputMode::NoNotes);
}

TEST(Velthorine, ParametersInOrder)
{
    Velthorine plugin = Velthorine::create_default();
    // list_params order is the order the entries are checked in below, by index.
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    const struct
    {
        const char* id;
        const char* name;
        float default_plain;
        const char* default_text;
    } expected[] = {
        {"drive", "Drive", 0.0f, "0%"},         {"warmth", "Warmth", 0.0f, "0%"},
        {"aura", "Aura", 0.0f, "0%"},           {"output_gain", "Output Gain", 1.0f, "0.00 dB"},
        {"dry_wet_ratio", "Mix", 1.0f, "100%"}, {"oversampling_factor", "Oversampling", 1.0f, "2x"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].group_path, "");
        EXPECT_EQ(entries[i].handle.name(), expected[i].name);
        EXPECT_EQ(entries[i].handle.raw_plain(), expected[i].default_plain);
        // Each default is rendered through the parameter's own formatter, so the oversampling
        // default of 1 stage reads "2x".
        EXPECT_EQ(entries[i].handle.unit_to_text(true, entries[i].handle.default_unit_value()),
                  expected[i].default_text);
    }
    // The shared value holds the factor rather than the stage count: 2 for the default single
    // stage.
    EXPECT_EQ(plugin.params()->oversampling_times->load(), 2.0f);
}

TEST(Velthorine, OversamplingText)
{
    // oversampling_from_text takes an optional single plus, digits and an optional trailing x, and
    // returns the floor of the factor's base-2 logarithm: "5" gives 2 because 4 <= 5 < 8.
    // "4294967295" still fits and gives 31, while "4294967296" is refused, as are zero, signs
    // other than one plus, spaces and decimals.
    const struct
    {
        const char* text;
        std::optional<std::int32_t> stages;
    } cases[] = {
        {"0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1", 0},
        {"2", 1},
        {"4", 2},
        {"5", 2},
        {"+8", 3},
        {"16", 4},
        {"32", 5},
        {"4294967295", 31},
        {"4294967296", std::nullopt},
        {"-2", std::nullopt},
        {"8x", 3},
        {"+2x", 1},
        {"1x", 0},
        {"x", std::nullopt},
        {"+x", std::nullopt},
        {"0x", std::nullopt},
        {"8xx", std::nullopt},
        {"8 x", std::nullopt},
        {"x8", std::nullopt},
        {" 8", std::nullopt},
        {"2.0", std::nullopt},
        {"++2", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(velthorine::oversampling_from_text(c.text), c.stages) << '"' << c.text << '"';
    }

    Velthorine plugin = Velthorine::create_default();
    vorn::params::IntParameter& parameter = plugin.params()->oversampling_factor;
    // Typed values are limited to the range: 32 selects 16x.
    const struct
    {
        const char* text;
        std::optional<float> unit;
    } typed[] = {{"16", 1.0f},        {"32", 1.0f},       {" 4 ", 0.5f},       {"1", 0.0f},
                 {"0", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"8x", 0.75f}};
    // At the parameter level, values past the range are limited and spaces around the text are
    // accepted: "32" is 5 stages, limited to 4 and so unit 1.0; " 4 " is 2 of 4 stages, unit 0.5.
    for (const auto& c : typed)
    {
        EXPECT_EQ(parameter.text_to_unit(c.text), c.unit) << '"' << c.text << '"';
    }
    // Each stage count in range is shown as 2 to its power followed by x, so stage 3 shows "8x".
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        const std::string shown = std::to_string(1 << stages) + "x";
        EXPECT_EQ(parameter.unit_to_text(true, parameter.plain_to_unit(stages)), shown);
        // What is shown reads back.
        EXPECT_EQ(parameter.text_to_unit(shown), parameter.plain_to_unit(stages)) << shown;
    }
}

TEST(Velthorine, AuraText)
{
    EXPECT_EQ(velthorine::aura_to_text(PI), "100");
    // Aura is shown as a percentage of PI: PI / 4 reads "25", and "100 %" parses with its space
    // and percent sign.
    EXPECT_EQ(velthorine::aura_to_text(PI / 4.0f), "25");
    EXPECT_FLOAT_EQ(*velthorine::aura_from_text("50"), PI / 2.0f);
    EXPECT_FLOAT_EQ(*velthorine::aura_from_text("100 %"), PI);
    EXPECT_EQ(velthorine::aura_from_text("loud"), std::nullopt);
}

TEST(Velthorine, OversamplingChangeSetsTheSharedTimes)
{
    Velthorine plugin = Velthorine::create_default();
    VelthorineParamSet& params = *plugin.params();
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        // The shared times follow the stage count as soon as it is set, without a configure call.
        params.oversampling_factor.set_plain(stages);
        EXPECT_EQ(params.oversampling_times->load(), static_cast<float>(1 << stages));
    }
    // Ramps count oversampled samples: 20 ms at 48 kHz times 8.
    params.oversampling_factor.set_plain(3);
    params.drive.set_plain(1.0f);
    params.drive.restart_smoother(false, SAMPLE_RATE);
    // 20 ms is 960 samples at 48 kHz, times 8 for three stages: 7680 steps.
    EXPECT_EQ(params.drive.smoother().steps_left(), 20 * 48 * 8);
    // The gain ramps geometrically, from where activation put it.
    params.output_gain.restart_smoother(true, SAMPLE_RATE);
    params.output_gain.set_plain(0.5f);
    params.output_gain.restart_smoother(false, SAMPLE_RATE);
    EXPECT_EQ(params.output_gain.smoother().steps_left(), 10 * 48 * 8);
}

TEST(Velthorine, ReportsTheChainLatency)
{
    // Latency in host samples for 0 to 4 stages, reported both at configure and again by
    // run_block.
    const std::uint32_t latencies[] = {0, 5, 8, 10, 11};
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        SCOPED_TRACE(stages);
        Velthorine plugin = Velthorine::create_default();
        apply(*plugin.params(), Settings{.stages = stages});
        TestSetupContext setup_context;
        ASSERT_TRUE(plugin.configure(Velthorine::PORT_LAYOUTS[0], SETUP, setup_context));
        EXPECT_EQ(setup_context.latency(), latencies[stages]);

        TestBlockContext block_context;
        // The 64 silent samples only give run_block the chance to report its latency.
        process(plugin, {std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f)}, {64},
                block_context);
        EXPECT_EQ(block_context.latency(), latencies[stages]);
    }
}

TEST(Velthorine, LatencyFollowsAStageChangeAtTheNextBlock)
{
    Velthorine plugin = configured(Settings{.stages = 1}, Velthorine::PORT_LAYOUTS[0]);
    // One context across the three runs, so each check reads the latest report; the stage count
    // changes without a new configure.
    TestBlockContext context;
    const std::vector<std::vector<float>> silence(2, std::vector<float>(16, 0.0f));
    process(plugin, silence, {16}, context);
    EXPECT_EQ(context.latency(), 5u);
    plugin.params()->oversampling_factor.set_plain(4);
    process(plugin, silence, {16}, context);
    EXPECT_EQ(context.latency(), 11u);
    plugin.params()->oversampling_factor.set_plain(0);
    process(plugin, silence, {16}, context);
    EXPECT_EQ(context.latency(), 0u);
}

TEST(Velthorine, ZeroDriveFullMixIsTheRoundTripAtTheOutputGain)
{
    const std::vector<float> input = noise(300, 1);
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        for (const float gain : {1.0f, 0.5f, 0.01f})
        {
            SCOPED_TRACE(testing::Message() << "stages " << stages << " gain " << gain);
            // Aura is at its full scale here, yet with zero drive and full mix the output is still
            // the round trip times the gain.
            Velthorine plugin = configured(Settings{.aura = PI, .gain = gain, .stages = stages},
                                           Velthorine::PORT_LAYOUTS[1]);
            // Blocks of 100 split into chunks 32, 32, 32, 4, unlike round_trip's chunking, hence
            // the tolerance rather than exact equality.
            const std::vector<float> output = process(plugin, {input}, {100})[0];
            const std::vector<float> expected = round_trip(input, static_cast<std::size_t>(stages));
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                // Scaling before or after the linear down filter differs by rounding only.
                ASSERT_NEAR(output[i], gain * expected[i], 1e-6f) << i;
            }
        }
    }
}

TEST(Velthorine, ImpulseLeavesAfterTheLatency)
{
    // The same values as the reported latencies: the impulse peaks exactly the reported number of
    // samples later, so with 2 stages at 40 + 8 = 48.
    const std::size_t centres[] = {0, 5, 8, 10, 11};
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        SCOPED_TRACE(stages);
        Velthorine plugin = configured(Settings{.stages = stages}, Velthorine::PORT_LAYOUTS[1]);
        std::vector<float> impulse(96, 0.0f);
        impulse[40] = 1.0f;
        const std::vector<float> output = process(plugin, {impulse}, {96})[0];
        const auto peak = std::max_element(output.begin(), output.end());
        EXPECT_EQ(static_cast<std::size_t>(peak - output.begin()), 40 + centres[stages]);
    }
}

TEST(Velthorine, ZeroMixIsTheDelayedInputWhateverTheDrive)
{
    const std::vector<float> input = noise(200, 2);
    for (std::int32_t stages = 0; stages <= 4; ++stages)
    {
        const std::vector<float> expected = round_trip(input, static_cast<std::size_t>(stages));
        for (const float drive : {0.0f, 1.0f, 2.0f})
        {
            SCOPED_TRACE(testing::Message() << "stages " << stages << " drive " << drive);
            // Output gain 0.3 does not scale the result here, so with zero mix the output gain
            // acts on the wet path only.
            Velthorine plugin = configured(Settings{.drive = drive,
                                                    .warmth = 0.5f,
                                                    .aura = PI,
                                                    .gain = 0.3f,
                                                    .mix = 0.0f,
                                                    .stages = stages},
                                           Velthorine::PORT_LAYOUTS[1]);
            // Blocks of 64 keep chunks aligned with round_trip's, so equality is exact.
            EXPECT_EQ(process(plugin, {input}, {64})[0], expected);
        }
    }
    // Without oversampling that is the input itself.
    Velthorine plugin =
        configured(Settings{.drive = 2.0f, .mix = 0.0f, .stages = 0}, Velthorine::PORT_LAYOUTS[1]);
    // With zero stages the dry path has no delay, so the output equals the input even at drive 2.
    EXPECT_EQ(process(plugin, {input})[0], input);
}

TEST(Velthorine, WhereBlocksAreCutDoesNotShow)
{
    // Chunks of 32 start afresh at every block, so each pattern runs short chunks of its own;
    // both chains advance by the samples of each chunk, so the output stays that of one block.
    const Settings settings[] = {
        {.drive = 1.5f, .warmth = 0.3f, .aura = PI, .stages = 2},
        {.drive = 0.7f, .aura = 1.0f, .gain = 0.5f, .mix = 0.6f, .stages = 1},
        {.drive = 2.0f, .warmth = 0.8f, .aura = 2.5f, .stages = 4},
        {.drive = 1.0f, .aura = PI, .stages = 0},
    };
    // The patterns include single-sample blocks, blocks of 7 and a 31/33 split straddling the
    // chunk size.
    const std::vector<std::size_t> patterns[] = {{32, 32, 32, 4}, {50, 50}, {1}, {7}, {31, 33}};
    const std::vector<std::vector<float>> input = {noise(100, 3), noise(100, 4)};
    for (const Settings& s : settings)
    {
        // The reference runs all 100 samples as one block; each cut plug-in starts from the same
        // configured state.
        Velthorine whole = configured(s, Velthorine::PORT_LAYOUTS[0]);
        const auto expected = process(whole, input, {100});
        for (const std::vector<std::size_t>& blocks : patterns)
        {
            SCOPED_TRACE(testing::Message()
                         << "stages " << s.stages << ", first block " << blocks[0]);
            Velthorine cut = configured(s, Velthorine::PORT_LAYOUTS[0]);
            const auto output = process(cut, input, blocks);
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                for (std::size_t i = 0; i < input[c].size(); ++i)
                {
                    ASSERT_NEAR(output[c][i], expected[c][i], velthorine::block_cuts::CUT_TOLERANCE)
                        << c << ", " << i;
                }
            }
        }
    }
}

// One host block of a channel and the settings its parameters jumped to before it.
struct SettledBlock
{
    // Host samples in the block; a 60-sample block becomes chunks of 32 and 28.
    std::size_t length;
    Settings settings;
};

// What the plug-in computes for one channel with settled parameters, written out with the
// oversampling chains and the shaper directly: chunks of 32 host samples from each block's start,
// both chains fed the chunk's samples, every parameter constant over a block.
std::vector<float> composed(std::vector<float> x, const std::vector<SettledBlock>& blocks)
{
    // `composed` replays one channel of the plug-in with the chains and the shaper driven
    // directly, so it depends on the same chunk length and stage limit.
    constexpr std::size_t CHUNK = Velthorine::CHUNK_SAMPLES;
    OversamplerChain signal(CHUNK, Velthorine::MAX_STAGES);
    OversamplerChain slew_chain(CHUNK, Velthorine::MAX_STAGES);
    velthorine::SlewShaper shaper(Velthorine::MAX_OVERSAMPLED);
    // Carries the last host sample across chunks and blocks, so the slew at a block's start is
    // taken against the previous block's last sample; it starts at 0, so the first slew is x[0]
    // itself.
    float previous = 0.0f;
    std::size_t start = 0;
    for (const SettledBlock& block : blocks)
    {
        const Settings& s = block.settings;
        // The stage count may change between blocks; both chains persist and are simply called
        // with the new count.
        const auto k = static_cast<std::size_t>(s.stages);
        // Chunks restart at each block's start, so a block of 33 gives a chunk of 32 and one of 1.
        for (std::size_t d = start; d < start + block.length; d += CHUNK)
        {
            const std::size_t n = std::min(CHUNK, start + block.length - d);
            // Oversampled length of the chunk: 32 samples at 4 stages is 512.
            const std::size_t m = n << k;
            std::array<float, CHUNK> slew{};
            for (std::size_t j = 0; j < n; ++j)
            {
                // The slew is the host-rate difference between neighbouring samples, taken before
                // any upsampling.
                slew[j] = x[d + j] - previous;
                previous = x[d + j];
            }
            std::span<const float> v = std::span<const float>(slew).first(n);
            // With no stages the slew reaches the shaper as it is; otherwise slew_chain upsamples
            // it to m samples, like the upsampled signal.
            if (k > 0)
            {
                v = slew_chain.upsample(v, n, k);
            }
            // Constant arrays of length m, because settled parameters do not ramp within a block.
            const std::vector<float> drive(m, s.drive), warmth(m, s.warmth), aura(m, s.aura),
                gain(m, s.gain), mix(m, s.mix);
            const velthorine::ShaperControls controls{drive, warmth, aura, gain, mix};
            // The chunk is upsampled, shaped in place against the slew and controls, and
            // downsampled back into x.
            signal.process_with(std::span<float>(x).subspan(d, n), n, k,
                                [&](std::span<float> up) { shaper.process(up, v, controls); });
        }
        start += block.length;
    }
    return x;
}

TEST(Velthorine, SettledParametersGiveTheChainsAndShaperComposed)
{
    // Settled parameters keep their values from chunk to chunk; a jump, a longer chunk after a
    // short one and a change of the stage count must all reach the shaper.
    const Settings heavy{.drive = 2.0f, .stages = 4};
    const Settings warm{.drive = 1.2f, .warmth = 0.6f, .aura = 2.0f, .gain = 0.5f, .stages = 4};
    const Settings light{.drive = 0.4f, .warmth = 0.1f, .aura = PI, .mix = 0.7f, .stages = 2};
    // These add up to 447 samples: a 4-sample block before longer ones, a parameter jump at the
    // same stage count, changes from 4 to 2 stages and back, and a single-sample block.
    const std::vector<SettledBlock> blocks = {
        {4, heavy},  {60, heavy}, {32, heavy}, {100, warm}, {7, warm},
        {64, light}, {33, light}, {50, heavy}, {1, heavy},  {96, heavy},
    };
    std::size_t total = 0;
    for (const SettledBlock& block : blocks)
    {
        total += block.length;
    }
    const std::vector<float> input = noise(total, 21);

    Velthorine plugin = configured(blocks[0].settings, Velthorine::PORT_LAYOUTS[1]);
    OwnedBuffer buffer(1, total);
    buffer.channel(0) = input;
    vorn::AuxiliaryIo aux;
    TestBlockContext context;
    std::size_t start = 0;
    for (const SettledBlock& block : blocks)
    {
        // Applied before every block, the first included, with smoothers jumped so each block's
        // parameters are constant, as `composed` assumes.
        apply(*plugin.params(), block.settings);
        vorn::ChannelBuffer view = buffer.view(start, block.length);
        plugin.run_block(view, aux, context);
        start += block.length;
    }
    // Exact equality: the plug-in must perform the same float operations as `composed`.
    EXPECT_EQ(buffer.channel(0), composed(input, blocks));
}

TEST(Velthorine, ConstantInputHasNoBias)
{
    // Constant input has a slew only at its first sample (0.5 against the starting 0), after which
    // the slew is zero.
    const std::vector<float> dc(256, 0.5f);
    Velthorine with_aura =
        configured(Settings{.drive = 1.0f, .aura = PI, .stages = 2}, Velthorine::PORT_LAYOUTS[1]);
    Velthorine without_aura =
        configured(Settings{.drive = 1.0f, .aura = 0.0f, .stages = 2}, Velthorine::PORT_LAYOUTS[1]);
    const std::vector<float> a = process(with_aura, {dc})[0];
    const std::vector<float> b = process(without_aura, {dc})[0];
    // Once the step at the start has left the slew chain, the slew is exactly zero.
    constexpr std::size_t SETTLED = 64;
    EXPECT_EQ(std::vector<float>(a.begin() + SETTLED, a.end()),
              std::vector<float>(b.begin() + SETTLED, b.end()));
    // The two differ before SETTLED, so aura does act while the initial step passes through;
    // afterwards zero slew leaves aura without effect.
    EXPECT_NE(a, b);
}

TEST(Velthorine, ResetClearsTheSignalHistory)
{
    const Settings settings{.drive = 1.0f, .aura = 1.0f, .stages = 3};
    Velthorine used = configured(settings, Velthorine::PORT_LAYOUTS[0]);
    Velthorine fresh = configured(settings, Velthorine::PORT_LAYOUTS[0]);
    process(used, {noise(200, 5), noise(200, 6)});
    // After reset, the used plug-in must match a fresh one bit for bit on both channels.
    used.reset_state();
    const std::vector<std::vector<float>> input = {noise(128, 7), noise(128, 8)};
    EXPECT_EQ(process(used, input), process(fresh, input));
}

bool all_finite(const std::vector<std::vector<float>>& channels)
{
    for (const std::vector<float>& channel : channels)
    {
        for (const float sample : channel)
        {
            if (!std::isfinite(sample))
            {
                return false;
            }
        }
    }
    return true;
}

// Changes one parameter as a host does (the value, then a ramp from where the smoother stands).
void change(vorn::params::FloatParameter& parameter, float value)
{
    parameter.set_plain(value);
    parameter.restart_smoother(false, SAMPLE_RATE);
}

TEST(Velthorine, FiniteParametersGiveFiniteOutput)
{
    const std::vector<std::vector<float>> input = {noise(1024, 11), noise(1024, 12)};
    // A saved state may hold an output gain outside its range, below zero: the ramp there from
    // the modulated, in-range value has no geometric steps.
    {
        Velthorine plugin = configured(Settings{.gain = 0.5f}, Velthorine::PORT_LAYOUTS[0]);
        // The ramp goes from 0.5 to a negative value, which crosses zero.
        change(plugin.params()->output_gain, -6.4f);
        EXPECT_TRUE(all_finite(process(plugin, input)));
    }
    // After values that are not numbers, finite ones (changed as a host does, not reset) and a
    // restart of processing bring finite output back at once.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    Velthorine plugin =
        configured(Settings{.drive = 1.0f, .aura = 1.0f, .stages = 4}, Velthorine::PORT_LAYOUTS[0]);
    VelthorineParamSet& params = *plugin.params();
    change(params.drive, nan);
    change(params.warmth, infinity);
    change(params.aura, -infinity);
    change(params.output_gain, nan);
    change(params.dry_wet_ratio, nan);
    process(plugin, input);
    change(params.drive, 0.5f);
    change(params.warmth, 0.2f);
    change(params.aura, 1.0f);
    change(params.output_gain, 0.7f);
    change(params.dry_wet_ratio, 0.8f);
    // reset_state is called after the finite values are set, and the output must be finite from
    // the first sample of the next run.
    plugin.reset_state();
    EXPECT_TRUE(all_finite(process(plugin, input)));
}

TEST(Velthorine, ChannelsFollowTheLayout)
{
    const Settings settings{.drive = 1.0f, .stages = 1};
    Velthorine plugin = configured(settings, Velthorine::PORT_LAYOUTS[0]);
    const std::vector<float> left = noise(64, 9);
    const std::vector<float> right = noise(64, 10);
    const auto stereo = process(plugin, {left, right});
    // The layout and stages are the same for all of these checks; this part only shows that the
    // plug-in changed both stereo channels.
    EXPECT_NE(stereo[0], left);
    EXPECT_NE(stereo[1], right);

    // Reconfigured for mono, the first channel keeps its state and a second buffer channel is
    // left alone.
    TestSetupContext context;
    // No reset_state after reconfiguring; per the comment above, channel 0 continues from its
    // stereo history.
    ASSERT_TRUE(plugin.configure(Velthorine::PORT_LAYOUTS[1], SETUP, context));
    const auto output = process(plugin, {left, right});
    EXPECT_NE(output[0], left);
    EXPECT_EQ(output[1], right);
}

TEST(Velthorine, ConfigureWithoutOutputsIsFatal)
{
    // The hook is cleared with nullptr afterwards, so later tests run with the default.
    vorn::set_panic_hook(&silent_panic);
    Velthorine plugin = Velthorine::create_default();
    TestSetupContext context;
    try
    {
        // Only inputs are declared; configure must raise the fatal error, otherwise ADD_FAILURE
        // records it.
        static_cast<void>(
            plugin.configure(vorn::PortLayout{.main_in_channels = 2}, SETUP, context));
        ADD_FAILURE() << "no fatal error";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "Plugin was initialized without any outputs");
    }
    vorn::set_panic_hook(nullptr);
}

TEST(Velthorine, OutOfRangeStageCountIsLimited)
{
    // A state may store any integer; processing uses at most the chains' four stages.
    Velthorine plugin = configured(Settings{.stages = 9}, Velthorine::PORT_LAYOUTS[1]);
    TestBlockContext context;
    process(plugin, {std::vector<float>(40, 0.25f)}, {40}, context);
    EXPECT_EQ(context.latency(), 11u);
}

} // namespace

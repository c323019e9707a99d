/*
 * Tests the crossover plug-in through its C++ interface directly, with no host in between. It
 * covers the descriptor and port layout, the parameter list and its text forms, how latency
 * follows the filter type, and how the bands behave for both the IIR and linear-phase kinds.
 * configured() builds an instance with a chosen kind and band count, starts the frequency
 * smoothers, configures at 48 kHz and resets. process() then feeds stereo input through run_block
 * in cycled block lengths and gathers the main output and the five band ports. Parameters set
 * through params() between process calls are picked up by the next block.
 */
#include "crossover.hpp"

#include "plugin_interface.hpp"
#include "tests/plugins/support/owned_buffer.hpp"
#include "tests/plugins/support/test_block_context.hpp"
#include "tests/plugins/support/test_setup_context.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{

using crossover::Crossover;
using crossover::CrossoverFilterKind;
using crossover::CrossoverParamSet;
using vorn::testing::OwnedBuffer;
using vorn::testing::TestBlockContext;
using vorn::testing::TestSetupContext;

static_assert(vorn::PluginInterface<Crossover>);
static_assert(vorn::HasRemoteControls<Crossover>);

constexpr float SAMPLE_RATE = 48000.0f;
// max_block bounds each call to run_block; the tests use blocks of at most 2048.
const vorn::ProcessingSetup SETUP{.sample_rate = SAMPLE_RATE, .max_block = 8192};
// The layout always has five band ports as auxiliary outputs, whatever the band count.
constexpr std::size_t PORTS = 5;

// Panic hook with an empty body, installed only while the fatal-port test expects run_block to
// throw.
void silent_panic(std::string_view, const std::source_location&) {}

// Uniform noise in [-1, 1); the same seed always gives the same samples, so separate runs can be
// compared.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(n);
    for (float& v : values)
    {
        v = distribution(random);
    }
    return values;
}

// What one run of the plug-in produced: the main output and the five band ports.
struct Output
{
    // One vector per channel.
    std::vector<std::vector<float>> main;
    // Indexed by band port, then by channel.
    std::vector<std::vector<std::vector<float>>> bands;
};

// Feeds the stereo input through the plug-in in blocks of the given lengths (cycled); the band
// ports start at zero in every block, as the buffer mapper leaves them.
Output process(Crossover& plugin, const std::vector<std::vector<float>>& input,
               const std::vector<std::size_t>& block_lengths, TestBlockContext& context)
{
    const std::size_t length = input[0].size();
    OwnedBuffer main(2, length);
    main.channel(0) = input[0];
    main.channel(1) = input[1];
    // Each block views a new slice of one long buffer per port, so every block writes samples that
    // nothing has written before.
    std::vector<OwnedBuffer> ports(PORTS, OwnedBuffer(2, length));
    std::vector<vorn::ChannelBuffer> port_views(PORTS);
    std::size_t start = 0;
    // Block lengths cycle and the last block is cut to what remains. Example: with {1000, 3, 2048}
    // and 8192 samples, the blocks run 1000, 3, 2048 three times over, and the final one is cut to
    // 1087.
    for (std::size_t b = 0; start < length; ++b)
    {
        const std::size_t n = std::min(block_lengths[b % block_lengths.size()], length - start);
        vorn::ChannelBuffer main_view = main.view(start, n);
        for (std::size_t port = 0; port < PORTS; ++port)
        {
            port_views[port] = ports[port].view(start, n);
        }
        // The band ports go in as auxiliary outputs; there are no auxiliary inputs.
        vorn::AuxiliaryIo aux{.outputs = port_views};
        // Every block must ask to continue; a failure or tail result fails the test.
        EXPECT_EQ(plugin.run_block(main_view, aux, context),
                  vorn::ProcessResult::continue_processing());
        start += n;
    }
    Output output;
    output.main = {main.channel(0), main.channel(1)};
    for (OwnedBuffer& port : ports)
    {
        output.bands.push_back({port.channel(0), port.channel(1)});
    }
    return output;
}

// Uses its own context, so latency reports are discarded; callers that check latency pass a
// context of their own.
Output process(Crossover& plugin, const std::vector<std::vector<float>>& input,
               const std::vector<std::size_t>& block_lengths = {512})
{
    TestBlockContext context;
    return process(plugin, input, block_lengths, context);
}

// A plug-in configured at 48 kHz with the given kind and band count, processing started.
Crossover configured(CrossoverFilterKind kind, std::int32_t bands,
                     TestSetupContext* setup_context = nullptr)
{
    Crossover plugin = Crossover::create_default();
    CrossoverParamSet& params = *plugin.params();
    // The kind is set through its integer index: 0 is LR24 and 1 is the linear-phase type.
    params.crossover_type.set_plain(static_cast<std::int32_t>(kind));
    params.band_count.set_plain(bands);
    for (vorn::params::FloatParameter* frequency : params.frequencies())
    {
        // Called with true for every frequency before configure; the ramp test passes false
        // instead to start a 4800-step ramp.
        frequency->restart_smoother(true, SAMPLE_RATE);
    }
    TestSetupContext local;
    EXPECT_TRUE(plugin.configure(Crossover::PORT_LAYOUTS[0], SETUP,
                                 setup_context ? *setup_context : local));
    // Reset follows configure, so the first processed block starts from cleared filter state.
    plugin.reset_state();
    return plugin;
}

TEST(Crossover, Descriptor)
{
    EXPECT_EQ(Crossover::NAME, "Crossover");
    EXPECT_EQ(Crossover::CLAP_ID, "example.quennick.crossover");
    EXPECT_EQ(Crossover::CLAP_DESCRIPTION, "Cleanly split a signal into multiple bands");
    std::vector<std::string_view> features;
    for (const vorn::FeatureLabel& label : Crossover::CLAP_FEATURES)
    {
        features.push_back(label.text());
    }
    EXPECT_EQ(features, (std::vector<std::string_view>{"audio-effect", "stereo", "utility"}));
    EXPECT_EQ(std::string(Crossover::VST3_UID.begin(), Crossover::VST3_UID.end()),
              "CrossoverQnck...");
    EXPECT_FALSE(Crossover::SPLIT_AT_AUTOMATION);

    ASSERT_EQ(Crossover::PORT_LAYOUTS.size(), 1u);
    const vorn::PortLayout& layout = Crossover::PORT_LAYOUTS[0];
    // The main output is named "The Void" because run_block leaves it silent.
    EXPECT_EQ(layout.display_name(), "Up to five bands");
    EXPECT_EQ(layout.main_in_name(), "Input");
    EXPECT_EQ(layout.main_out_name(), "The Void");
    EXPECT_TRUE(layout.aux_in_ports.empty());
    ASSERT_EQ(layout.aux_out_ports.size(), PORTS);
    for (std::size_t port = 0; port < PORTS; ++port)
    {
        EXPECT_EQ(layout.aux_out_ports[port], 2u);
        EXPECT_EQ(layout.aux_out_name(port), "Band " + std::to_string(port + 1));
    }
}

TEST(Crossover, ParametersInOrder)
{
    Crossover plugin = Crossover::create_default();
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    const struct
    {
        const char* id;
        const char* name;
        const char* default_text;
    } expected[] = {
        {"bandcnt", "Band Count", "2"},        {"xov1fq", "Crossover 1", "200 Hz"},
        {"xov2fq", "Crossover 2", "1.0 kHz"},  {"xov3fq", "Crossover 3", "5.0 kHz"},
        {"xov4fq", "Crossover 4", "10.0 kHz"}, {"xovtyp", "Type", "LR24"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_EQ(entries[i].group_path, "");
        EXPECT_EQ(entries[i].handle.name(), expected[i].name);
        // Each default is printed from its normalized default value with the same text conversion
        // a host would show.
        EXPECT_EQ(entries[i].handle.unit_to_text(true, entries[i].handle.default_unit_value()),
                  expected[i].default_text);
    }
    const vorn::params::EnumParameter& type = plugin.params()->crossover_type;
    EXPECT_EQ(type.variant_names(), (std::vector<std::string>{"LR24", "LR24 (LP)"}));
    EXPECT_EQ(type.variant_keys(), (std::vector<std::string>{"lr24", "lr24-lp"}));
    // Frequencies take note names as well as numbers.
    const vorn::params::FloatParameter& first = plugin.params()->crossover_1;
    // The text A4 parses to 440 Hz, and text with a kHz unit is scaled to hertz.
    EXPECT_FLOAT_EQ(first.unit_to_plain(*first.text_to_unit("A4")), 440.0f);
    EXPECT_FLOAT_EQ(first.unit_to_plain(*first.text_to_unit("1.5 kHz")), 1500.0f);
    // Nothing beyond the parameters is saved with the state.
    EXPECT_TRUE(plugin.param_set()->save_fields().empty());
}

TEST(Crossover, DefaultsSplitIntoTwoBandsWithSilentMainAndNoLatency)
{
    Crossover plugin = configured(CrossoverFilterKind::Lr24, 2);
    const std::vector<std::vector<float>> input = {noise(2000, 1), noise(2000, 2)};
    TestBlockContext context;
    const Output out = process(plugin, input, {500}, context);

    // Reference IIR splitter at the default frequencies, run one sample at a time; the plug-in's
    // 500-sample blocks must give exactly the same bands.
    crossover::iir::IirSplitter reference;
    reference.compute_coefficients(2, {200.0f, 1000.0f, 5000.0f, 10000.0f}, SAMPLE_RATE);
    std::array<crossover::iir::StereoSample, 5> bands{};
    for (std::size_t i = 0; i < input[0].size(); ++i)
    {
        reference.split(2, std::array<float, 2>{input[0][i], input[1][i]}, bands);
        for (std::size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ(out.bands[0][c][i], bands[0][c]) << i;
            ASSERT_EQ(out.bands[1][c][i], bands[1][c]) << i;
        }
    }
    const std::vector<float> silence(input[0].size(), 0.0f);
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(out.main[c], silence);
        // With two bands, ports 3 to 5 carry nothing.
        for (std::size_t port = 2; port < PORTS; ++port)
        {
            EXPECT_EQ(out.bands[port][c], silence) << port;
        }
    }
    EXPECT_EQ(context.latency(), 0u);
}

TEST(Crossover, LatencyFollowsTheType)
{
    TestSetupContext iir_setup;
    Crossover plugin = configured(CrossoverFilterKind::Lr24, 2, &iir_setup);
    // With "LR24" configure reports nothing; the next block reports 0.
    EXPECT_EQ(iir_setup.latency(), std::nullopt);

    TestBlockContext context;
    const std::vector<std::vector<float>> block = {noise(64, 3), noise(64, 4)};
    process(plugin, block, {64}, context);
    EXPECT_EQ(context.latency(), 0u);
    // The type switch takes effect in the next block, which reports 3072 through the block
    // context.
    plugin.params()->crossover_type.set_plain(1);
    process(plugin, block, {64}, context);
    EXPECT_EQ(context.latency(), 3072u);
    plugin.params()->crossover_type.set_plain(0);
    process(plugin, block, {64}, context);
    EXPECT_EQ(context.latency(), 0u);

    TestSetupContext fir_setup;
    // Configuring directly as linear phase reports its latency already during configure.
    configured(CrossoverFilterKind::Lr24LinearPhase, 3, &fir_setup);
    EXPECT_EQ(fir_setup.latency(), 3072u);
}

TEST(Crossover, LinearPhaseBandsSumToTheInputDelayed)
{
    for (std::int32_t bands = 2; bands <= 5; ++bands)
    {
        SCOPED_TRACE(bands);
        Crossover plugin = configured(CrossoverFilterKind::Lr24LinearPhase, bands);
        const std::size_t length = 4 * 2048;
        const std::vector<std::vector<float>> input = {noise(length, 5), noise(length, 6)};
        // Odd block lengths such as 3 force the FIR path to handle blocks shorter and longer than
        // its own chunking.
        const Output out = process(plugin, input, {1000, 3, 2048});
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::size_t i = 0; i < length; ++i)
            {
                float sum = 0.0f;
                for (std::size_t port = 0; port < PORTS; ++port)
                {
                    sum += out.bands[port][c][i];
                }
                // Worked example: the sum at sample 3072 must equal input sample 0, and every
                // sample before it must be zero.
                const float expected = i < 3072 ? 0.0f : input[c][i - 3072];
                // Rounding of the kernels and the transforms against full scale.
                ASSERT_NEAR(sum, expected, 1e-5f) << "channel " << c << " sample " << i;
            }
            EXPECT_EQ(out.main[c], std::vector<float>(length, 0.0f));
            // Ports at or beyond the band count stay silent; for example, with 3 bands, ports 4
            // and 5 do.
            for (std::size_t port = static_cast<std::size_t>(bands); port < PORTS; ++port)
            {
                EXPECT_EQ(out.bands[port][c], std::vector<float>(length, 0.0f)) << port;
            }
        }
    }
}

TEST(Crossover, BandCountChangeRedesignsAtTheNextBlock)
{
    for (const CrossoverFilterKind kind :
         {CrossoverFilterKind::Lr24, CrossoverFilterKind::Lr24LinearPhase})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        Crossover plugin = configured(kind, 2);
        const std::size_t length = 8192;
        process(plugin, {noise(length, 7), noise(length, 8)});
        // Changed between runs; the first block of the next run must already split into four
        // bands.
        plugin.params()->band_count.set_plain(4);
        const Output out = process(plugin, {noise(length, 9), noise(length, 10)});
        // Bands 3 and 4 now carry the signal (after the FIR latency), band 5 stays silent.
        for (const std::size_t port : {2u, 3u})
        {
            float energy = 0.0f;
            // Starting at 4096 skips the 3072-sample FIR latency with margin; the IIR kind is
            // measured over the same range.
            for (std::size_t i = 4096; i < length; ++i)
            {
                energy += out.bands[port][0][i] * out.bands[port][0][i];
            }
            EXPECT_GT(energy, 1.0f) << port;
        }
        // With four bands, the fifth port gets nothing.
        EXPECT_EQ(out.bands[4][0], std::vector<float>(length, 0.0f));
    }
}

TEST(Crossover, FrequencyRampRedesignsWhileItRuns)
{
    Crossover plugin = configured(CrossoverFilterKind::Lr24, 2);
    vorn::params::FloatParameter& first = plugin.params()->crossover_1;
    first.set_plain(2000.0f);
    first.restart_smoother(false, SAMPLE_RATE);
    // 100 ms at 48 kHz.
    ASSERT_EQ(first.smoother().steps_left(), 4800);
    // One block of 1000 samples: the IIR path takes one smoother step per sample, so 4800 - 1000 =
    // 3800 steps remain.
    process(plugin, {noise(1000, 11), noise(1000, 12)}, {1000});
    // The IIR path advances the ramp one sample at a time.
    EXPECT_EQ(first.smoother().steps_left(), 3800);

    // The FIR path advances it by whole blocks.
    Crossover fir = configured(CrossoverFilterKind::Lr24LinearPhase, 2);
    vorn::params::FloatParameter& fir_first = fir.params()->crossover_1;
    fir_first.set_plain(2000.0f);
    fir_first.restart_smoother(false, SAMPLE_RATE);
    // Four blocks of 250 also leave 3800: the FIR path takes 250 steps per block.
    process(fir, {noise(1000, 13), noise(1000, 14)}, {250});
    EXPECT_EQ(fir_first.smoother().steps_left(), 3800);
}

TEST(Crossover, CrossoversOutOfOrderAreAccepted)
{
    for (const CrossoverFilterKind kind :
         {CrossoverFilterKind::Lr24, CrossoverFilterKind::Lr24LinearPhase})
    {
        Crossover plugin = Crossover::create_default();
        CrossoverParamSet& params = *plugin.params();
        params.crossover_type.set_plain(static_cast<std::int32_t>(kind));
        params.band_count.set_plain(3);
        // Crossover 1 is set above crossover 2; the output must still stay finite for both kinds.
        params.crossover_1.set_plain(3000.0f);
        params.crossover_2.set_plain(500.0f);
        for (vorn::params::FloatParameter* frequency : params.frequencies())
        {
            frequency->restart_smoother(true, SAMPLE_RATE);
        }
        TestSetupContext context;
        ASSERT_TRUE(plugin.configure(Crossover::PORT_LAYOUTS[0], SETUP, context));
        plugin.reset_state();
        const Output out = process(plugin, {noise(6000, 15), noise(6000, 16)});
        for (std::size_t port = 0; port < 3; ++port)
        {
            for (const float v : out.bands[port][0])
            {
                // Only finiteness is checked here, not the shape of the bands.
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}

TEST(Crossover, ResetThenSilenceGivesSilence)
{
    for (const CrossoverFilterKind kind :
         {CrossoverFilterKind::Lr24, CrossoverFilterKind::Lr24LinearPhase})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        Crossover plugin = configured(kind, 5);
        process(plugin, {noise(5000, 17), noise(5000, 18)});
        // Reset after noise must clear every filter and delay line, so silent input then gives
        // exact zeros on all five bands.
        plugin.reset_state();
        const std::vector<float> silence(5000, 0.0f);
        const Output out = process(plugin, {silence, silence}, {700});
        for (const auto& port : out.bands)
        {
            EXPECT_EQ(port[0], silence);
            EXPECT_EQ(port[1], silence);
        }
    }
}

TEST(Crossover, RemoteControlPage)
{
    Crossover plugin = Crossover::create_default();
    const vorn::RemoteControls controls = plugin.define_remote_controls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].name, "Main");
    ASSERT_EQ(controls[0].pages.size(), 1u);
    const vorn::RemoteControlPage& page = controls[0].pages[0];
    EXPECT_EQ(page.name, "Main");
    CrossoverParamSet& params = *plugin.params();
    const std::vector<std::optional<vorn::params::ParameterRef>> expected = {
        params.band_count,  params.crossover_type, std::nullopt,       std::nullopt,
        params.crossover_1, params.crossover_2,    params.crossover_3, params.crossover_4};
    // Same slot layout as the CLAP test sees: band count, type, two empty slots, then the four
    // frequencies.
    EXPECT_EQ(page.slots, expected);
}

TEST(Crossover, MissingBandPortsAreFatal)
{
    vorn::set_panic_hook(&silent_panic);
    Crossover plugin = configured(CrossoverFilterKind::Lr24, 2);
    OwnedBuffer main(2, 16);
    // Only four band ports are given where the layout has five, which run_block treats as fatal.
    std::vector<OwnedBuffer> ports(4, OwnedBuffer(2, 16));
    std::vector<vorn::ChannelBuffer> views;
    for (OwnedBuffer& port : ports)
    {
        views.push_back(port.view(0, 16));
    }
    vorn::AuxiliaryIo aux{.outputs = views};
    vorn::ChannelBuffer main_view = main.view(0, 16);
    TestBlockContext context;
    EXPECT_THROW(plugin.run_block(main_view, aux, context), vorn::FatalError);
    // Restores the default hook so later tests do not inherit the silent one.
    vorn::set_panic_hook(nullptr);
}

} // namespace

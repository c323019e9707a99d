/*
 * Runs the plug-in end to end through configure, reset_state and run_block with generated audio.
 * It checks latency, the exact dry delay and the window-sum level of the wet path. It also covers
 * window, gain and overlap changes while running, non-finite samples, the sidechain modes,
 * downward compression, analyzer snapshots, and that run_block neither allocates nor locks. Tests
 * needing several instances swap a local one into the plugin member, so activate, set and process
 * act on it, then swap it back.
 */
#include "quorvantilla.hpp"

#include "block_storage.hpp"
#include "tests/host/clap/allocation_counter.hpp"
#include "tests/plugins/support/test_block_context.hpp"
#include "tests/plugins/support/test_setup_context.hpp"
#include "util/stft/hann_window.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using quorvantilla::Quorvantilla;
using quorvantilla::ThreshMode;
using quorvantilla_test::BlockStorage;
using Signal = std::vector<std::vector<float>>;

// Both the time base of the generated signals and the rate every activation uses, so a sine's
// frequency maps to a fixed bin.
constexpr float SAMPLE_RATE = 48000.0f;

// A test signal: two sines and a little deterministic noise, different per channel.
Signal make_signal(std::size_t channels, std::size_t samples, float amplitude = 0.4f,
                   float frequency = 1000.0f)
{
    Signal signal(channels, std::vector<float>(samples));
    // One generator state for all channels, so each channel continues the sequence and gets
    // different noise.
    std::uint32_t noise = 12345;
    for (std::size_t c = 0; c < channels; ++c)
    {
        for (std::size_t i = 0; i < samples; ++i)
        {
            // A 32-bit linear congruential step. Unsigned wrap modulo 2^32 is defined, so the
            // noise is the same on every run.
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / SAMPLE_RATE;
            // noise >> 8 keeps 24 bits, 0 to 2^24 − 1, so dividing by 2^23 and subtracting 1 spans
            // [−1, 1). Channel c's main sine is at frequency × (c + 1), so the peak is at most 1.3
            // × amplitude, 0.52 for 0.4.
            signal[c][i] = static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * frequency * (c + 1) * t) +
                0.25 * amplitude * std::sin(2.0 * std::numbers::pi * 157.0 * t) +
                0.05 * amplitude * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0));
        }
    }
    return signal;
}

class QuorvantillaTest : public ::testing::Test
{
protected:
    // Activates the plug-in as a wrapper does: smoothers reset at the rate, configure, reset.
    void activate(const vorn::PortLayout& layout, std::uint32_t max_block)
    {
        // Smoothers are restarted before configure and reset_state comes last, so processing
        // starts from cleared buffers.
        for (const vorn::ParameterEntry& entry : plugin.params()->list_params())
        {
            entry.handle.restart_smoother(true, SAMPLE_RATE);
        }
        ASSERT_TRUE(plugin.configure(
            layout, vorn::ProcessingSetup{.sample_rate = SAMPLE_RATE, .max_block = max_block},
            setup_context));
        plugin.reset_state();
    }

    // Sets a parameter's plain value the way a state load does and restarts its smoother.
    template <typename Parameter, typename Value>
    void set(Parameter& parameter, Value value)
    {
        parameter.set_plain(value);
        vorn::params::ParameterRef(parameter).restart_smoother(true, SAMPLE_RATE);
    }

    // Runs `input` (and the sidechain, silence when empty) through run_block in blocks of
    // `block` samples and returns the output.
    Signal process(const Signal& input, std::size_t block, const Signal& sidechain = {})
    {
        // input needs at least one channel, since front() gives the length every channel is taken
        // to have.
        const std::size_t channels = input.size();
        const std::size_t samples = input.front().size();
        Signal output(channels);
        for (std::size_t start = 0; start < samples; start += block)
        {
            // The last block is the remainder: 3 × 2048 + 700 = 6844 samples in blocks of 512 are
            // 13 full blocks and one of 188.
            const std::size_t n = std::min(block, samples - start);
            BlockStorage main(channels, n);
            // A sidechain buffer of the same shape is passed on every block, so the plug-in always
            // sees one auxiliary input.
            BlockStorage side(channels, n);
            for (std::size_t c = 0; c < channels; ++c)
            {
                std::copy_n(input[c].begin() + start, n, main.channel(c).begin());
                if (!sidechain.empty())
                {
                    std::copy_n(sidechain[c].begin() + start, n, side.channel(c).begin());
                }
            }
            vorn::ChannelBuffer main_buffer = main.buffer();
            std::vector<vorn::ChannelBuffer> aux_inputs{side.buffer()};
            vorn::AuxiliaryIo aux{.inputs = aux_inputs, .outputs = {}};
            // run_block works in place on main, whose channels are appended to the output after
            // each block. Every block must ask to continue processing.
            const vorn::ProcessResult result = plugin.run_block(main_buffer, aux, block_context);
            EXPECT_EQ(result, vorn::ProcessResult::continue_processing());
            for (std::size_t c = 0; c < channels; ++c)
            {
                output[c].insert(output[c].end(), main.channel(c).begin(), main.channel(c).end());
            }
        }
        return output;
    }

    Quorvantilla plugin = Quorvantilla::create_default();
    vorn::testing::TestSetupContext setup_context;
    vorn::testing::TestBlockContext block_context;
};

// What the overlap-add path gives for one input sample when the bank changes nothing: the sum of
// the squared windows of the frames that contain it, over the O × 0.375 the gains divide by.
double window_sum_gain(std::size_t position, std::size_t window, std::size_t overlap)
{
    const std::size_t hop = window / overlap;
    std::vector<float> hann(window);
    vorn::util::stft::fill_hann_window(hann, window);
    double sum = 0.0;
    // Frames end (exclusively) at every multiple of the hop.
    for (std::size_t end = (position / hop + 1) * hop; end <= position + window; end += hop)
    {
        // position + window − end is the sample's offset in the frame spanning [end − window,
        // end), and the loop bounds keep it in [0, window). Because the hop divides the window,
        // exactly O frames hold any sample. For position 0, window 2048 and overlap 16, the ends
        // run 128, 256, …, 2048, reading hann[1920] down to hann[0].
        const double w = hann[position + window - end];
        sum += w * w;
    }
    // 0.375 is about the mean of the squared Hann window, so O frames sum to about O × 0.375, and
    // this ratio sits at 1 with a ripple around it.
    return sum / (static_cast<double>(overlap) * 0.375);
}

// PORT_LAYOUTS[0] is the stereo layout and [1] the mono one; the tests below pick 2 or 1 channels
// by that index.
TEST_F(QuorvantillaTest, DescriptorAndPortLayouts)
{
    EXPECT_EQ(Quorvantilla::NAME, "Quorvantilla");
    EXPECT_EQ(Quorvantilla::VERSION, "0.4.3");
    EXPECT_EQ(Quorvantilla::CLAP_ID, "example.quennick.quorvantilla");
    EXPECT_EQ(Quorvantilla::CLAP_MANUAL_URL, "https://quennick.example/plugins/quorvantilla");
    std::vector<std::string_view> features;
    for (const vorn::FeatureLabel& label : Quorvantilla::CLAP_FEATURES)
    {
        features.push_back(label.text());
    }
    EXPECT_EQ(features,
              (std::vector<std::string_view>{"audio-effect", "stereo", "mono", "phase-vocoder",
                                             "compressor", "vorn:spectral", "vorn:sosig"}));
    std::vector<std::string_view> categories;
    for (const vorn::CategoryLabel& label : Quorvantilla::VST3_CATEGORY_LIST)
    {
        categories.push_back(label.text());
    }
    EXPECT_EQ(categories, (std::vector<std::string_view>{"Fx", "Dynamics", "Spectral"}));
    EXPECT_EQ(std::string(Quorvantilla::VST3_UID.begin(), Quorvantilla::VST3_UID.end()),
              "QuorvantillaQnck");
    EXPECT_EQ(Quorvantilla::PORT_LAYOUTS[0].display_name(), "Stereo with sidechain");
    EXPECT_EQ(Quorvantilla::PORT_LAYOUTS[1].display_name(), "Mono with sidechain");
    EXPECT_EQ(Quorvantilla::PORT_LAYOUTS[0].aux_in_name(0), "Sidechain Input");
    EXPECT_TRUE(Quorvantilla::SPLIT_AT_AUTOMATION);
}

TEST_F(QuorvantillaTest, ConfigureReportsOneWindowOfLatency)
{
    struct Case
    {
        std::int32_t window_order;
        std::size_t layout;
        std::uint32_t expected;
    };
    // Latency is 2^order samples whatever the layout: order 9 gives 512 on the mono layout and
    // order 15 gives 32768. The same instance is reactivated for each case.
    const Case cases[] = {{11, 0, 2048}, {6, 1, 64}, {15, 0, 32768}, {9, 1, 512}};
    for (const Case& c : cases)
    {
        set(plugin.params()->global.stft_window, c.window_order);
        activate(Quorvantilla::PORT_LAYOUTS[c.layout], 256);
        EXPECT_EQ(setup_context.latency(), c.expected) << c.window_order;
        // configure also publishes the sample rate through shared_sample_rate.
        EXPECT_EQ(plugin.shared_sample_rate()->load(), SAMPLE_RATE);
    }
}

TEST_F(QuorvantillaTest, UnityRatiosGiveTheInputDelayedByOneWindow)
{
    // Both ratios 1, mix 100 %, output 0 dB: the output is the input N samples later, scaled
    // only by the window-sum ripple of the overlapping frames.
    struct Case
    {
        std::int32_t window_order;
        std::int32_t overlap_order;
        std::size_t block;
        std::size_t layout;
    };
    // Blocks of 100, 333 and 1 sample do not divide the window, so frames are built across block
    // boundaries; the last case runs one sample per call.
    const Case cases[] = {
        {11, 4, 512, 0}, {6, 2, 64, 0}, {8, 5, 100, 1}, {12, 3, 333, 0}, {7, 2, 1, 1},
    };
    // Transform rounding in f32 relative to a signal of amplitude ~0.5.
    constexpr double TOLERANCE = 2e-5;
    for (const Case& c : cases)
    {
        set(plugin.params()->global.stft_window, c.window_order);
        set(plugin.params()->global.stft_overlap, c.overlap_order);
        activate(Quorvantilla::PORT_LAYOUTS[c.layout], static_cast<std::uint32_t>(c.block));
        const std::size_t window = std::size_t{1} << c.window_order;
        const std::size_t overlap = std::size_t{1} << c.overlap_order;
        const std::size_t channels = c.layout == 0 ? 2 : 1;
        // Three windows plus 700 samples cover the silent first window, several full frames and a
        // short last block.
        const Signal input = make_signal(channels, 3 * window + 700);
        const Signal output = process(input, c.block);
        double worst = 0.0;
        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            for (std::size_t t = 0; t < output[ch].size(); ++t)
            {
                // The first window of output is compared against 0, so anything leaking out before
                // the latency counts as error.
                const double expected =
                    t < window
                        ? 0.0
                        : input[ch][t - window] * window_sum_gain(t - window, window, overlap);
                worst = std::max(worst, std::abs(output[ch][t] - expected));
            }
        }
        EXPECT_LT(worst, TOLERANCE) << "window " << window << " overlap " << overlap;
    }
}

TEST_F(QuorvantillaTest, WindowSumRippleIsSmallAtTheDefaultSettings)
{
    // The default window (2048) and overlap (16) sum to within 0.1 % of the nominal level.
    for (std::size_t position = 0; position < 2048; ++position)
    {
        // Every position of one window is checked; the gain repeats with the hop, 128 samples
        // here.
        EXPECT_NEAR(window_sum_gain(position, 2048, 16), 1.0, 1e-3) << position;
    }
}

TEST_F(QuorvantillaTest, MixZeroGivesTheInputDelayedExactly)
{
    struct Case
    {
        std::int32_t window_order;
        std::size_t block;
        ThreshMode mode;
    };
    const Case cases[] = {{11, 512, ThreshMode::PinkNoise},
                          {6, 37, ThreshMode::SidechainMatching},
                          {13, 4096, ThreshMode::SidechainCompression}};
    for (const Case& c : cases)
    {
        set(plugin.params()->global.dry_wet, 0.0f);
        set(plugin.params()->global.stft_window, c.window_order);
        set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(c.mode));
        set(plugin.params()->compressors.downwards->ratio, 8.0f); // the wet path is changed
        activate(Quorvantilla::PORT_LAYOUTS[0], static_cast<std::uint32_t>(c.block));
        const std::size_t window = std::size_t{1} << c.window_order;
        const Signal input = make_signal(2, 2 * window + 500);
        const Signal output = process(input, c.block, make_signal(2, 2 * window + 500, 0.9f));
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t t = 0; t < output[ch].size(); ++t)
            {
                // Mix 0 must be bit-exact: before sample N the output is exactly 0, and after it
                // the output equals the input N samples back. This holds whatever the mode, the
                // 0.9 sidechain or the ratio of 8 do to the wet path.
                ASSERT_EQ(output[ch][t], t < window ? 0.0f : input[ch][t - window])
                    << "window " << window << " channel " << ch << " sample " << t;
            }
        }
    }
}

TEST_F(QuorvantillaTest, WindowSizeChangeReportsTheNewLatencyAndRestartsTheWetPath)
{
    activate(Quorvantilla::PORT_LAYOUTS[0], 512);
    const Signal input = make_signal(2, 8192);
    process(input, 512);
    // The default window matches what activate configured, so nothing is reported during the first
    // run.
    EXPECT_EQ(block_context.latency(), std::nullopt) << "no change, no report";

    set(plugin.params()->global.stft_window, 12);
    const Signal after = process(input, 512);
    // The window order changed between blocks, and the next run_block reports 2^12 = 4096 samples
    // through the block context.
    EXPECT_EQ(block_context.latency(), 4096u);
    // The restarted rings hold silence, so the first window of output is silent up to the
    // transforms' rounding of frames that are partly empty.
    constexpr float SILENCE = 1e-6f;
    for (std::size_t t = 0; t < 4096; ++t)
    {
        ASSERT_LT(std::abs(after[0][t]), SILENCE) << t;
        ASSERT_LT(std::abs(after[1][t]), SILENCE) << t;
    }
    // Sample 4196 lies past the new latency, so the restarted wet path is playing by then.
    EXPECT_NE(after[0][4096 + 100], 0.0f);
}

TEST_F(QuorvantillaTest, GainAndOverlapChangesReachTheFollowingFrames)
{
    // An instance switched while running sounds, one window after the switch, as one that ran
    // at the new setting all along: the frames after the switch use the new analysis and
    // synthesis gains.
    struct Case
    {
        const char* name;
        float output_before;
        float output_after;
        std::int32_t overlap_before;
        std::int32_t overlap_after;
    };
    const Case cases[] = {
        {"output gain", 1.0f, 2.0f, 4, 4},
        {"overlap", 1.0f, 1.0f, 4, 2},
        {"both", 0.5f, 3.0f, 2, 5},
    };
    constexpr std::size_t BLOCK = 256;
    constexpr std::size_t SWITCH_BLOCK = 12;
    constexpr std::size_t WINDOW = 2048;
    // Unity ratios change bins only by rounding; the two instances' envelopes differ.
    constexpr double TOLERANCE = 1e-5;
    const Signal input = make_signal(2, 24 * BLOCK);
    for (const Case& c : cases)
    {
        Quorvantilla reference = Quorvantilla::create_default();
        // The reference runs at the after-settings from the start. The first swap makes the
        // fixture helpers act on it, and the second returns the fixture's own instance.
        std::swap(plugin, reference);
        set(plugin.params()->global.output, c.output_after);
        set(plugin.params()->global.stft_overlap, c.overlap_after);
        activate(Quorvantilla::PORT_LAYOUTS[0], BLOCK);
        const Signal expected = process(input, BLOCK);
        std::swap(plugin, reference);

        Quorvantilla fresh = Quorvantilla::create_default();
        std::swap(plugin, fresh);
        set(plugin.params()->global.output, c.output_before);
        set(plugin.params()->global.stft_overlap, c.overlap_before);
        activate(Quorvantilla::PORT_LAYOUTS[0], BLOCK);
        Signal before(2);
        Signal after(2);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // The input is split at block 12, sample 3072: the first part runs at the
            // before-settings, the rest at the after-settings.
            before[ch].assign(input[ch].begin(), input[ch].begin() + SWITCH_BLOCK * BLOCK);
            after[ch].assign(input[ch].begin() + SWITCH_BLOCK * BLOCK, input[ch].end());
        }
        process(before, BLOCK);
        set(plugin.params()->global.output, c.output_after);
        set(plugin.params()->global.stft_overlap, c.overlap_after);
        const Signal switched = process(after, BLOCK);

        double worst = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // Output sample t of the switched run is input sample 3072 + t, hence the offset into
            // expected. The comparison starts one window, 2048 samples, after the switch and runs
            // to 3071.
            for (std::size_t t = WINDOW; t < switched[ch].size(); ++t)
            {
                const float want = expected[ch][SWITCH_BLOCK * BLOCK + t];
                worst = std::max(worst, std::abs(static_cast<double>(switched[ch][t]) - want));
            }
        }
        EXPECT_LT(worst, TOLERANCE) << c.name;
    }
}

TEST_F(QuorvantillaTest, ResetStateSilencesTheDryDelay)
{
    set(plugin.params()->global.dry_wet, 0.0f);
    activate(Quorvantilla::PORT_LAYOUTS[0], 256);
    process(make_signal(2, 4096), 256);
    plugin.reset_state();
    // With mix 0 only the dry delay plays. After reset_state, a full window of silence must come
    // out as exact zeros, so nothing of the 4096 earlier samples remains.
    const Signal after = process(Signal(2, std::vector<float>(2048, 0.0f)), 256);
    for (const float sample : after[0])
    {
        ASSERT_EQ(sample, 0.0f);
    }
}

// Returns false at the first NaN or infinity on any channel, and true for an empty signal.
bool all_finite(const Signal& signal)
{
    for (const auto& channel : signal)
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

TEST_F(QuorvantillaTest, ExtremeThresholdCurvesGiveFiniteOutput)
{
    // Settings a host fuzzer found: the steepest threshold curve around a 20 Hz centre with the
    // strongest upward ratio asks quiet bins for more gain than floats hold.
    struct Case
    {
        ThreshMode mode;
        float sample_rate;
        std::int32_t window_order;
        std::int32_t overlap_order;
    };
    const Case cases[] = {
        {ThreshMode::PinkNoise, 88200.0f, 6, 5},
        {ThreshMode::SidechainCompression, 171475.0f, 8, 2},
        {ThreshMode::SidechainMatching, 192000.0f, 6, 2},
        {ThreshMode::PinkNoise, 22050.0f, 13, 2},
    };
    for (const Case& c : cases)
    {
        Quorvantilla fresh = Quorvantilla::create_default();
        std::swap(plugin, fresh);
        set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(c.mode));
        set(plugin.params()->threshold.tresh_global, 20.0f);
        set(plugin.params()->threshold.thresh_center_freq, 20.0f);
        set(plugin.params()->threshold.thresh_curve_curve, 24.0f);
        set(plugin.params()->compressors.upwards->threshold_offset, 50.0f);
        set(plugin.params()->compressors.upwards->ratio, 500.0f);
        set(plugin.params()->compressors.upwards->high_freq_rolloff, 0.0f);
        set(plugin.params()->global.output, 316.22775f);
        set(plugin.params()->global.stft_window, c.window_order);
        set(plugin.params()->global.stft_overlap, c.overlap_order);
        // These cases run at their own sample rates, so the smoothers and configure get
        // c.sample_rate instead of going through activate.
        for (const vorn::ParameterEntry& entry : plugin.params()->list_params())
        {
            entry.handle.restart_smoother(true, c.sample_rate);
        }
        ASSERT_TRUE(plugin.configure(
            Quorvantilla::PORT_LAYOUTS[0],
            vorn::ProcessingSetup{.sample_rate = c.sample_rate, .max_block = 512}, setup_context));
        plugin.reset_state();
        const std::size_t window = std::size_t{1} << c.window_order;
        // The main input has amplitude 4, with peaks up to 5.2, far beyond ±1, while the
        // sidechain's amplitude of 1e-4 is barely above silence.
        const Signal output = process(make_signal(2, 3 * window + 512, 4.0f), 512,
                                      make_signal(2, 3 * window + 512, 1e-4f));
        EXPECT_TRUE(all_finite(output)) << "mode " << static_cast<int>(c.mode) << " at "
                                        << c.sample_rate << " Hz, window " << window;
    }
}

TEST_F(QuorvantillaTest, ResetStateRecoversFromInputThatIsNotANumber)
{
    // After NaN or infinite input and a reset the plug-in sounds exactly as a fresh instance.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        ThreshMode mode;
        float poison;
        bool poison_sidechain;
        std::int32_t window_order;
    };
    const Case cases[] = {
        {ThreshMode::PinkNoise, nan, false, 11},
        {ThreshMode::PinkNoise, inf, false, 8},
        {ThreshMode::SidechainMatching, inf, false, 9},
        {ThreshMode::SidechainCompression, -inf, true, 10},
        {ThreshMode::SidechainCompression, nan, false, 6},
    };
    for (const Case& c : cases)
    {
        // Applies the same settings and activation to an instance by swapping it into the fixture
        // and back, so the poisoned and the fresh instance start identical.
        const auto configure = [&](Quorvantilla& instance)
        {
            std::swap(plugin, instance);
            set(plugin.params()->global.dry_wet, 0.7f);
            set(plugin.params()->global.stft_window, c.window_order);
            set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(c.mode));
            set(plugin.params()->compressors.downwards->ratio, 4.0f);
            set(plugin.params()->compressors.upwards->ratio, 2.0f);
            activate(Quorvantilla::PORT_LAYOUTS[0], 256);
            std::swap(plugin, instance);
        };
        Quorvantilla poisoned = Quorvantilla::create_default();
        Quorvantilla fresh = Quorvantilla::create_default();
        configure(poisoned);
        configure(fresh);

        const std::size_t window = std::size_t{1} << c.window_order;
        const Signal input = make_signal(2, 2 * window + 300);
        const Signal sidechain = make_signal(2, 2 * window + 300, 0.3f);
        // Copies of the clean signals. One non-finite sample goes on channel 1 at window / 2, on
        // the main input or the sidechain.
        Signal bad_input = input;
        Signal bad_sidechain = sidechain;
        (c.poison_sidechain ? bad_sidechain : bad_input)[1][window / 2] = c.poison;
        std::swap(plugin, poisoned);
        const Signal before = process(bad_input, 256, bad_sidechain);
        // Only the dry path plays it, and only on the main input.
        ASSERT_EQ(all_finite(before), c.poison_sidechain) << "the poison reaches the output";
        plugin.reset_state();
        const Signal after = process(input, 256, sidechain);
        std::swap(plugin, poisoned);

        std::swap(plugin, fresh);
        const Signal expected = process(input, 256, sidechain);
        std::swap(plugin, fresh);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t t = 0; t < after[ch].size(); ++t)
            {
                // After the reset the poisoned instance must match the fresh one exactly, sample
                // for sample, so nothing of the earlier audio survives in the envelopes, rings or
                // dry delay.
                ASSERT_EQ(after[ch][t], expected[ch][t])
                    << "mode " << static_cast<int>(c.mode) << " channel " << ch << " sample " << t;
            }
        }
    }
}

// A sample that is not finite, or beyond 2^100, is silence to the spectral path, on the main input
// and on the sidechain: the output is exactly that of the same audio with 0 in its place, but for
// the dry path, which plays it once as it came, one window later. So the envelopes keep nothing
// of it either, also right after activation while their times ramp in.
TEST_F(QuorvantillaTest, ABadSampleIsSilenceToTheSpectralPath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        ThreshMode mode;
        bool on_sidechain;
        float bad;
        float dry_wet;
        std::int32_t window_order;
    };
    const Case cases[] = {
        {"NaN on the main input, Pink Noise", ThreshMode::PinkNoise, false, nan, 0.7f, 10},
        {"infinity on the main input, Sidechain Matching", ThreshMode::SidechainMatching, false,
         inf, 1.0f, 9},
        {"largest float on the main input, Sidechain Compression", ThreshMode::SidechainCompression,
         false, std::numeric_limits<float>::max(), 0.7f, 11},
        {"NaN on the sidechain, Sidechain Matching", ThreshMode::SidechainMatching, true, nan, 0.7f,
         8},
        {"negative infinity on the sidechain, Sidechain Compression",
         ThreshMode::SidechainCompression, true, -inf, 0.7f, 10},
        {"2^101 on the sidechain, Sidechain Compression", ThreshMode::SidechainCompression, true,
         0x1p101f, 1.0f, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t window = std::size_t{1} << c.window_order;
        // For a 1024 window this is 512 + 37 = 549, so the dry copy of the bad sample comes out at
        // 549 + 1024 = 1573.
        const std::size_t bad_at = window / 2 + 37;
        const auto play = [&](float sample)
        {
            // Each play starts from a new default instance, so the run with the bad sample and the
            // run with 0 share only their settings.
            plugin = Quorvantilla::create_default();
            set(plugin.params()->global.dry_wet, c.dry_wet);
            set(plugin.params()->global.stft_window, c.window_order);
            set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(c.mode));
            set(plugin.params()->compressors.downwards->ratio, 4.0f);
            set(plugin.params()->compressors.upwards->ratio, 2.0f);
            activate(Quorvantilla::PORT_LAYOUTS[0], 256);
            Signal input = make_signal(2, 4 * window + 300);
            Signal sidechain = make_signal(2, 4 * window + 300, 0.3f, 700.0f);
            (c.on_sidechain ? sidechain : input)[1][bad_at] = sample;
            return process(input, 256, sidechain);
        };
        const Signal played = play(c.bad);
        const Signal silenced = play(0.0f);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t t = 0; t < played[ch].size(); ++t)
            {
                // Only channel 1 of the main input carries the bad sample to the dry path, and
                // only when the mix leaves a dry part. With mix 1.0, the infinity case must equal
                // the silenced run everywhere.
                const bool dry_bad =
                    !c.on_sidechain && ch == 1 && t == bad_at + window && c.dry_wet < 1.0f;
                // The mixer adds the dry sample times 1 - mix to the wet one times the mix.
                const float expected =
                    dry_bad ? c.bad * (1.0f - c.dry_wet) + silenced[ch][t] : silenced[ch][t];
                // NaN compares unequal to itself, so a NaN expectation is checked with isnan.
                // Infinity times 0.3 plus a finite sample stays infinity and compares equal, and
                // the largest float times 0.3 is finite.
                if (std::isnan(expected))
                {
                    ASSERT_TRUE(std::isnan(played[ch][t])) << "channel " << ch << " sample " << t;
                }
                else
                {
                    ASSERT_EQ(played[ch][t], expected) << "channel " << ch << " sample " << t;
                }
            }
        }
    }
}

// The output level relative to the delayed input, over the second half of the stream.
double steady_gain(const Signal& input, const Signal& output, std::size_t latency)
{
    double in = 0.0;
    double out = 0.0;
    // Only the second half is measured, well after the latency and start-up. With 16384 samples it
    // starts at 8192, so t − latency cannot underflow for a latency of 2048; only channel 0 is
    // compared.
    for (std::size_t t = output[0].size() / 2; t < output[0].size(); ++t)
    {
        in += static_cast<double>(input[0][t - latency]) * input[0][t - latency];
        out += static_cast<double>(output[0][t]) * output[0][t];
    }
    return std::sqrt(out / in);
}

TEST_F(QuorvantillaTest, SidechainModesFollowTheSidechain)
{
    struct Case
    {
        const char* name;
        ThreshMode mode;
        float threshold_db;
        float sidechain_amplitude;
        double min_gain;
        double max_gain;
    };
    const Case cases[] = {
        // The sidechain drives the envelopes: silence leaves the input alone, a loud sidechain
        // pulls it far down.
        {"compression, silent sidechain", ThreshMode::SidechainCompression, -40.0f, 0.0f, 0.99,
         1.01},
        {"compression, loud sidechain", ThreshMode::SidechainCompression, -40.0f, 0.5f, 0.0, 0.05},
        // Matching: a silent sidechain drops every threshold to -100 dB, so the input is pulled
        // down hard; a sidechain like the input puts the thresholds near the input's level (the
        // channel link mixes in the other channel, so somewhat below it).
        {"matching, silent sidechain", ThreshMode::SidechainMatching, 0.0f, 0.0f, 0.0, 0.05},
        {"matching, matching sidechain", ThreshMode::SidechainMatching, 0.0f, 0.4f, 0.3, 1.01},
    };
    for (const Case& c : cases)
    {
        Quorvantilla fresh = Quorvantilla::create_default();
        std::swap(plugin, fresh);
        set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(c.mode));
        set(plugin.params()->threshold.tresh_global, c.threshold_db);
        set(plugin.params()->compressors.downwards->ratio, 20.0f);
        set(plugin.params()->compressors.downwards->knee, 0.0f);
        set(plugin.params()->global.attack, 0.0f);
        set(plugin.params()->global.release, 0.0f);
        // A 20:1 ratio with no knee and zero attack and release is shared by every case, so the
        // bounds differ only by mode, threshold and sidechain level.
        activate(Quorvantilla::PORT_LAYOUTS[0], 512);
        const Signal input = make_signal(2, 16384);
        // The sidechain is the same test signal at the case's amplitude, so 0.4 matches the main
        // input and 0.0 is silence.
        const Signal sidechain = make_signal(2, 16384, c.sidechain_amplitude);
        const Signal output = process(input, 512, sidechain);
        // 2048 is the default window, and so the latency.
        const double gain = steady_gain(input, output, 2048);
        EXPECT_GE(gain, c.min_gain) << c.name;
        EXPECT_LE(gain, c.max_gain) << c.name;
    }
}

TEST_F(QuorvantillaTest, LoudInputIsCompressedDownwards)
{
    // The same loud input through a rising ratio comes out quieter and quieter.
    double previous = 2.0;
    // previous starts at 2.0, so the unity case only has to fall below it; each higher ratio must
    // then give strictly less than the one before.
    for (const float ratio : {1.0f, 2.0f, 4.0f, 16.0f})
    {
        Quorvantilla fresh = Quorvantilla::create_default();
        std::swap(plugin, fresh);
        set(plugin.params()->threshold.tresh_global, -30.0f);
        set(plugin.params()->compressors.downwards->ratio, ratio);
        // A fresh instance for each ratio on the mono layout, so the gains differ only by the
        // ratio.
        activate(Quorvantilla::PORT_LAYOUTS[1], 512);
        const Signal input = make_signal(1, 16384, 0.5f);
        const double gain = steady_gain(input, process(input, 512), 2048);
        EXPECT_LT(gain, previous) << ratio;
        if (ratio == 1.0f)
        {
            EXPECT_NEAR(gain, 1.0, 0.01);
        }
        previous = gain;
    }
}

TEST_F(QuorvantillaTest, AnalyzerSnapshotsArePublishedWhileTheEditorIsOpen)
{
    activate(Quorvantilla::PORT_LAYOUTS[0], 512);
    const Signal input = make_signal(2, 4096);
    process(input, 512);
    // With the editor closed nothing is published, so the reader has no new snapshot.
    EXPECT_FALSE(plugin.spectrum_output()->reader.update());

    plugin.params()->editor_state->set_open(true);
    process(input, 512);
    ASSERT_TRUE(plugin.spectrum_output()->reader.update());
    const quorvantilla::SpectrumSnapshot& snapshot = plugin.spectrum_output()->reader.output();
    // The default 2048 window has 2048 / 2 + 1 = 1025 bins. 1 kHz falls at 1000 / (48000 / 2048) ≈
    // 42.7, nearest bin 43.
    EXPECT_EQ(snapshot.num_bins, 1025u);
    EXPECT_EQ(snapshot.threshold_db, -12.0f);
    EXPECT_EQ(snapshot.center_frequency, 420.0f);
    EXPECT_EQ(snapshot.curve_slope, -3.0f);
    EXPECT_GT(snapshot.envelope[43], 0.0f) << "the 1 kHz sine's bin";

    // Two editors open (two views of a VST3 instance): the analyzer runs until both closed.
    plugin.params()->editor_state->set_open(true);
    plugin.params()->editor_state->set_open(false);
    process(input, 512);
    EXPECT_TRUE(plugin.spectrum_output()->reader.update());
    plugin.params()->editor_state->set_open(false);
    process(input, 512);
    EXPECT_FALSE(plugin.spectrum_output()->reader.update());
}

TEST_F(QuorvantillaTest, RunBlockNeverAllocates)
{
    // Window sizes up to the largest, every mode and an open editor, all within the storage
    // configure made.
    struct Step
    {
        std::int32_t window_order;
        std::int32_t overlap_order;
        ThreshMode mode;
    };
    const Step steps[] = {
        {11, 4, ThreshMode::PinkNoise},
        {15, 4, ThreshMode::PinkNoise},
        {6, 2, ThreshMode::SidechainMatching},
        {9, 5, ThreshMode::SidechainCompression},
        {15, 5, ThreshMode::SidechainCompression},
        {12, 3, ThreshMode::PinkNoise},
    };
    // With the editor open and the mix at 0.5, the analyzer, the dry path and the wet path all run
    // in every block.
    plugin.params()->editor_state->set_open(true);
    set(plugin.params()->global.dry_wet, 0.5f);
    activate(Quorvantilla::PORT_LAYOUTS[0], 512);
    const Signal input = make_signal(2, 512);
    BlockStorage main(2, 512);
    BlockStorage side(2, 512);
    // Only channel 0 of the sidechain is filled; all buffers are built once, before any counting.
    std::copy(input[0].begin(), input[0].end(), side.channel(0).begin());
    std::vector<vorn::ChannelBuffer> aux_inputs{side.buffer()};
    vorn::AuxiliaryIo aux{.inputs = aux_inputs, .outputs = {}};
    vorn::ChannelBuffer buffer = main.buffer();
    for (const Step& step : steps)
    {
        set(plugin.params()->global.stft_window, step.window_order);
        set(plugin.params()->global.stft_overlap, step.overlap_order);
        set(plugin.params()->threshold.thresh_mode, static_cast<std::int32_t>(step.mode));
        // Parameters change outside the counted region. The window and mode switches then happen
        // inside run_block, whose allocations and mutex locks are counted from here.
        const test_host::AudioThreadCounts before = test_host::audio_thread_counts();
        for (int block = 0; block < 8; ++block)
        {
            // run_block overwrites main in place, so the input is copied back before each block.
            std::copy(input[0].begin(), input[0].end(), main.channel(0).begin());
            std::copy(input[1].begin(), input[1].end(), main.channel(1).begin());
            // The scope marks this thread as the audio thread for the counter, for this run_block
            // call only.
            const test_host::AudioThreadScope audio_thread;
            static_cast<void>(plugin.run_block(buffer, aux, block_context));
        }
        const test_host::AudioThreadCounts after = test_host::audio_thread_counts();
        EXPECT_EQ(after.allocations, before.allocations) << "window 2^" << step.window_order;
        EXPECT_EQ(after.mutex_locks, before.mutex_locks) << "window 2^" << step.window_order;
    }
}

TEST_F(QuorvantillaTest, MisuseIsFatal)
{
    // The panic hook is replaced by one that does nothing and is reset to nullptr at the end, so
    // later tests do not see it. The fatal paths below are expected to throw vorn::FatalError.
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    vorn::testing::TestSetupContext context;
    // Only main inputs are set, and configure must reject a layout without a main output with this
    // message.
    const vorn::PortLayout no_output{.main_in_channels = 2};
    try
    {
        static_cast<void>(plugin.configure(
            no_output, vorn::ProcessingSetup{.sample_rate = SAMPLE_RATE, .max_block = 64},
            context));
        ADD_FAILURE() << "configure without a main output";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "Plugin does not have a main output");
    }

    // An instance that was never configured must throw from run_block rather than process.
    Quorvantilla unconfigured = Quorvantilla::create_default();
    BlockStorage main(2, 64);
    vorn::ChannelBuffer buffer = main.buffer();
    vorn::AuxiliaryIo aux;
    EXPECT_THROW(static_cast<void>(unconfigured.run_block(buffer, aux, block_context)),
                 vorn::FatalError);
    vorn::set_panic_hook(nullptr);
}

TEST_F(QuorvantillaTest, OutOfRangeWindowSettingsFromAStateStayUsable)
{
    // A state may carry any integer; the processing keeps to the offered sizes.
    set(plugin.params()->global.stft_window, 40);
    set(plugin.params()->global.stft_overlap, -3);
    // Window order 40 ends up at 2^15 = 32768 samples of latency, and an overlap order of -3 still
    // gives one output sample per input sample.
    activate(Quorvantilla::PORT_LAYOUTS[0], 256);
    EXPECT_EQ(setup_context.latency(), 32768u);
    const Signal output = process(make_signal(2, 1024), 256);
    EXPECT_EQ(output[0].size(), 1024u);
}

} // namespace

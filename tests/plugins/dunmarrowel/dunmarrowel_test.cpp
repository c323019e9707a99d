/*
 * Unit tests for the Dunmarrowel core, run without a wrapper. Harness builds a default instance,
 * sets both parameters, restarts their smoothers at the rate, configures the first offered layout
 * and resets state, then feeds audio in place through run_in_blocks. The tests cover several
 * behaviours. Output is the output gain times the sign of each sample. Silence holds, then fades,
 * then mutes, and the silence counter saturates. Powah makes the square follow a narrow band near
 * 5500 Hz. A non-finite sample resets only its own channel. A layout without a main output is
 * fatal. The parameter list has fixed ranges and texts.
 */
#include "dunmarrowel.hpp"
#include "tests/plugins/support/run_in_blocks.hpp"
#include "tests/plugins/support/test_setup_context.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace dunmarrowel
{
namespace
{

using Channels = std::vector<std::vector<float>>;

// Drives the plug-in the way a wrapper does: smoothers reset at the rate, configure, reset_state,
// then run_block per block.
class Harness
{
public:
    // Parameter values and smoothers are set before configure and reset_state, so the first
    // processed block already sees the requested values.
    Harness(float sample_rate, float output_gain, float powah)
        : plugin_(Dunmarrowel::create_default())
    {
        plugin_.params().output.set_plain(output_gain);
        plugin_.params().powah.set_plain(powah);
        plugin_.params().output.restart_smoother(true, sample_rate);
        plugin_.params().powah.restart_smoother(true, sample_rate);
        const vorn::ProcessingSetup setup{.min_block = std::nullopt,
                                          .sample_rate = sample_rate,
                                          .max_block = 4096,
                                          .mode = vorn::RunMode::Live};
        vorn::testing::TestSetupContext context;
        EXPECT_TRUE(plugin_.configure(Dunmarrowel::PORT_LAYOUTS[0], setup, context));
        // With no latency reported, each output sample lines up with its input sample, which the
        // exact comparisons below depend on.
        EXPECT_FALSE(context.latency().has_value());
        plugin_.reset_state();
    }

    // This clears the processing state without configuring again.
    void reset() { plugin_.reset_state(); }

    // Channels are overwritten in place in blocks of `block` frames. The silence test varies the
    // block size to show that the results do not depend on block boundaries.
    void run(Channels& channels, std::size_t block = 512)
    {
        vorn::testing::run_in_blocks(plugin_, channels, block);
    }

private:
    Dunmarrowel plugin_;
};

// This returns two equal channels, each `frames` samples long.
Channels stereo(std::size_t frames, float value = 0.0f)
{
    return Channels(2, std::vector<float>(frames, value));
}

TEST(DunmarrowelSquare, OutputIsGainSignedByTheInput)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float input;
        float expected;
    };
    // Negative zero counts as positive, so the sign is not read from the sign bit. NaN counts as
    // negative.
    const Case cases[] = {
        {"positive", 0.3f, 1.0f},
        {"negative", -0.3f, -1.0f},
        {"zero counts as positive", 0.0f, 1.0f},
        {"negative zero counts as positive", -0.0f, 1.0f},
        {"tiny negative", -1e-30f, -1.0f},
        {"full scale", 1.0f, 1.0f},
        {"NaN counts as negative", nan, -1.0f},
        {"infinity", inf, 1.0f},
        {"negative infinity", -inf, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh instance, so the result of one case cannot leak into the next
        // through the silence or smoother state.
        Harness harness(48000.0f, 1.0f, 0.0f);
        // The right channel carries sound, so the left's zero is not silence.
        Channels audio = stereo(3, 0.25f);
        // The known samples on either side pin the case sample's position in the block and show
        // that it does not affect its neighbours.
        audio[0] = {0.5f, c.input, -0.5f};
        harness.run(audio);
        EXPECT_EQ(audio[0], (std::vector<float>{1.0f, c.expected, -1.0f}));
        // The right channel stays at 0.25, so it must read plus one on every sample.
        EXPECT_EQ(audio[1], (std::vector<float>{1.0f, 1.0f, 1.0f}));
    }
}

TEST(DunmarrowelSilence, HoldsThenFadesThenMutes)
{
    struct Case
    {
        const char* name;
        float sample_rate;
        std::size_t block;
        std::size_t fade_start;
        std::size_t fade_end;
    };
    // fade_start is the rate rounded, one second of silence, and fade_end is twice the rate
    // rounded. At 22050.5 Hz that gives 22051 and 44101, not 2 × 22051.
    const Case cases[] = {
        {"48 kHz", 48000.0f, 512, 48000, 96000},
        {"48 kHz, odd blocks", 48000.0f, 333, 48000, 96000},
        {"44.1 kHz", 44100.0f, 1024, 44100, 88200},
        {"fractional rate rounds", 22050.5f, 64, 22051, 44101},
    };
    constexpr float gain = 0.5f;
    // One f32 division and subtraction.
    constexpr float tolerance = 1e-6f;
    constexpr std::size_t sound = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Harness harness(c.sample_rate, gain, 0.0f);
        // The extra 1000 samples past fade_end check that the mute holds after the fade.
        Channels audio = stereo(sound + c.fade_end + 1000);
        std::fill_n(audio[0].begin(), sound, -0.2f);
        std::fill_n(audio[1].begin(), sound, 0.2f);
        harness.run(audio, c.block);
        for (std::size_t i = 0; i < sound; ++i)
        {
            ASSERT_EQ(audio[0][i], -gain);
            ASSERT_EQ(audio[1][i], gain);
        }
        const float length = static_cast<float>(c.fade_end - c.fade_start);
        // k counts silent samples from 1. Silence reads as positive, so both channels hold plus
        // gain and then fall linearly. At 48 kHz, k = 72000 expects 0.5 × (1 − 24000 / 48000) =
        // 0.25.
        for (std::size_t k = 1; sound + k - 1 < audio[0].size(); ++k)
        {
            const std::size_t i = sound + k - 1;
            float expected = gain;
            if (k >= c.fade_end)
            {
                expected = 0.0f;
            }
            else if (k >= c.fade_start)
            {
                expected = gain * (1.0f - static_cast<float>(k - c.fade_start) / length);
            }
            ASSERT_NEAR(audio[0][i], expected, tolerance) << "silent sample " << k;
            // Both channels must be equal throughout the silence, even though the last sound
            // samples had opposite signs.
            ASSERT_EQ(audio[0][i], audio[1][i]) << "silent sample " << k;
            // At the two ends of the fade, and outside it, the value must be exact. Only the
            // interior of the fade gets the f32 tolerance.
            if (k <= c.fade_start || k >= c.fade_end)
            {
                ASSERT_EQ(audio[0][i], expected) << "silent sample " << k;
            }
        }
    }
}

// After reset_state the output starts muted. A single non-zero sample on either channel ends the
// mute for both channels.
TEST(DunmarrowelSilence, OneSampleOnEitherChannelEndsTheMute)
{
    constexpr std::size_t at = 1000;
    for (const std::size_t channel : {std::size_t{0}, std::size_t{1}})
    {
        SCOPED_TRACE(channel);
        Harness harness(48000.0f, 1.0f, 0.0f);
        Channels audio = stereo(5000);
        audio[channel][at] = -0.1f;
        harness.run(audio);
        for (std::size_t i = 0; i < at; ++i)
        {
            ASSERT_EQ(audio[0][i], 0.0f) << "muted after reset, sample " << i;
            ASSERT_EQ(audio[1][i], 0.0f) << "muted after reset, sample " << i;
        }
        EXPECT_EQ(audio[channel][at], -1.0f);
        // The other channel is still zero, and zero squares to plus one now that the mute is over.
        EXPECT_EQ(audio[1 - channel][at], 1.0f);
        // The remaining 3999 samples are far short of the one second that starts the fade, so they
        // stay at full gain.
        for (std::size_t i = at + 1; i < audio[0].size(); ++i)
        {
            ASSERT_EQ(audio[0][i], 1.0f) << "sample " << i;
            ASSERT_EQ(audio[1][i], 1.0f) << "sample " << i;
        }
    }
}

TEST(DunmarrowelSilence, ResetGivesSilenceForSilence)
{
    for (const float powah : {0.0f, 0.3f, 1.0f})
    {
        SCOPED_TRACE(powah);
        // This runs once for each powah value, to show that the result holds whatever state the
        // band filters were left in.
        Harness harness(48000.0f, 1.0f, powah);
        Channels loud = stereo(2000);
        for (std::size_t i = 0; i < 2000; ++i)
        {
            loud[0][i] = std::sin(0.7f * float(i));
            loud[1][i] = -loud[0][i];
        }
        harness.run(loud);
        harness.reset();
        Channels silence = stereo(10000);
        // 10000 samples is well under one second, so the output stays in the mute that reset_state
        // leaves. Without the reset, this silence would be held at full gain.
        harness.run(silence);
        EXPECT_EQ(silence, stereo(10000));
    }
}

// The silence counter saturates instead of wrapping to 0, which would bring back the full-gain
// offset after about a day of silence at 48 kHz. A rate whose fade ends at the largest count
// shows it without waiting for 2^32 samples.
TEST(DunmarrowelSilence, CounterSaturatesInsteadOfWrapping)
{
    SilenceFade fade;
    // Twice 3.0e9 is larger than UINT32_MAX, so fade_end is clamped to the largest count.
    fade.configure(3.0e9f);
    ASSERT_EQ(fade.fade_end(), UINT32_MAX);
    fade.reset();
    for (int i = 0; i < 3; ++i)
    {
        // reset leaves the counter at its maximum, and each further silent sample keeps it there
        // and returns 0.
        EXPECT_EQ(fade.next(true), 0.0f);
        EXPECT_EQ(fade.silent_samples(), UINT32_MAX);
    }

    // The same rate through the whole plug-in must also give exact silence.
    Harness harness(3.0e9f, 1.0f, 0.0f);
    Channels silence = stereo(1000);
    harness.run(silence);
    EXPECT_EQ(silence, stereo(1000));
}

// This counts the adjacent pairs in [begin, end) whose signs differ. Zero counts as non-negative,
// as it does in the plug-in's square.
std::size_t sign_changes(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    std::size_t changes = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
    {
        changes += (samples[i] < 0.0f) != (samples[i - 1] < 0.0f) ? 1 : 0;
    }
    return changes;
}

// A quiet 5500 Hz tone over a louder 100 Hz tone: at full powah the square wave follows the
// 5500 Hz crossings, at powah 0 the mixture's.
TEST(DunmarrowelPowah, CrossingsFollowTheBand)
{
    constexpr float rate = 48000.0f;
    constexpr double two_pi = 6.283185307179586;
    // The four sections settle within a few tens of milliseconds at Q 30.
    constexpr std::size_t settle = 9600;
    constexpr std::size_t window = 9600;
    // 0.2 s of 5500 Hz: 2200 zero crossings.
    constexpr std::size_t band_crossings = 2200;
    struct Case
    {
        const char* name;
        float powah;
        std::size_t min_crossings;
        std::size_t max_crossings;
        double min_sign_agreement;
    };
    // The band cases allow ±10 crossings and require at least 95% sign agreement with the clean
    // 5500 Hz tone.
    const Case cases[] = {
        {"full powah", 1.0f, band_crossings - 10, band_crossings + 10, 0.95},
        {"half powah", 0.5f, band_crossings - 10, band_crossings + 10, 0.95},
        // The 100 Hz tone decides the sign but for the few crossings near its own.
        {"no powah", 0.0f, 0, 400, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Harness harness(rate, 1.0f, c.powah);
        Channels audio = stereo(settle + window);
        // The band tone is kept on its own so that the output signs can be compared with it after
        // processing.
        std::vector<float> band(audio[0].size());
        for (std::size_t i = 0; i < audio[0].size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            band[i] = static_cast<float>(0.1 * std::sin(two_pi * 5500.0 * t));
            audio[0][i] = band[i] + static_cast<float>(0.5 * std::sin(two_pi * 100.0 * t));
            audio[1][i] = audio[0][i];
        }
        harness.run(audio);
        const std::size_t changes = sign_changes(audio[0], settle, settle + window);
        EXPECT_GE(changes, c.min_crossings);
        EXPECT_LE(changes, c.max_crossings);
        std::size_t agree = 0;
        for (std::size_t i = settle; i < settle + window; ++i)
        {
            agree += (audio[0][i] < 0.0f) == (band[i] < 0.0f) ? 1 : 0;
        }
        EXPECT_GE(static_cast<double>(agree) / window, c.min_sign_agreement);
        // Both channels get the same input and must give the same output.
        EXPECT_EQ(audio[0], audio[1]);
    }
}

// A NaN or infinite sample with "powah" above 0 gives its own square sample, then the channel's
// filters start again from zero: from the next sample on the channel plays what a fresh instance
// plays for the rest of the input, bit for bit, while the other channel goes on undisturbed.
TEST(DunmarrowelPowah, BadSampleClearsOnlyItsChannelsFilters)
{
    constexpr float rate = 48000.0f;
    constexpr std::size_t frames = 4800;
    constexpr std::size_t bad_at = 1000;
    struct Case
    {
        const char* name;
        float value;
        std::size_t channel;
    };
    const Case cases[] = {
        {"NaN on the left", std::numeric_limits<float>::quiet_NaN(), 0},
        {"NaN on the right", std::numeric_limits<float>::quiet_NaN(), 1},
        {"infinity", std::numeric_limits<float>::infinity(), 0},
        {"negative infinity", -std::numeric_limits<float>::infinity(), 1},
    };
    // A fixed seed makes the random input the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    Channels input = stereo(frames);
    for (std::vector<float>& channel : input)
    {
        std::generate(channel.begin(), channel.end(), [&] { return distribution(random); });
    }
    Channels clean = input;
    // The clean run gives the reference for the channel that never sees a bad sample.
    Harness(rate, 1.0f, 0.7f).run(clean);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Channels audio = input;
        audio[c.channel][bad_at] = c.value;
        Harness(rate, 1.0f, 0.7f).run(audio);
        // `rest` holds the input after the bad frame, 4800 − 1000 − 1 = 3799 frames, run through a
        // fresh instance.
        Channels rest = stereo(frames - bad_at - 1);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            std::copy(input[ch].begin() + bad_at + 1, input[ch].end(), rest[ch].begin());
        }
        Harness(rate, 1.0f, 0.7f).run(rest);
        // The bad channel, from the sample after the bad one, must match the fresh instance
        // exactly.
        EXPECT_TRUE(std::equal(rest[c.channel].begin(), rest[c.channel].end(),
                               audio[c.channel].begin() + bad_at + 1));
        // The other channel must match the clean run over every frame, including the bad sample's
        // frame.
        EXPECT_EQ(audio[1 - c.channel], clean[1 - c.channel]);
    }
}

TEST(DunmarrowelConfigure, LayoutWithoutMainOutputIsFatal)
{
    Dunmarrowel plugin = Dunmarrowel::create_default();
    vorn::testing::TestSetupContext context;
    const vorn::ProcessingSetup setup{.min_block = std::nullopt,
                                      .sample_rate = 48000.0f,
                                      .max_block = 512,
                                      .mode = vorn::RunMode::Live};
    try
    {
        // The layout sets only main_in_channels, so every other field takes its default. configure
        // must throw, and ADD_FAILURE marks the case where it returns.
        static_cast<void>(
            plugin.configure(vorn::PortLayout{.main_in_channels = 2}, setup, context));
        ADD_FAILURE() << "configure accepted a layout without a main output";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "Plugin does not have a main output");
    }
}

TEST(DunmarrowelParamSet, ListsOutputAndPowah)
{
    Dunmarrowel plugin = Dunmarrowel::create_default();
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "output");
    EXPECT_EQ(entries[1].id, "powah");
    // Each handle must refer to the same parameter object that params() exposes.
    EXPECT_EQ(entries[0].handle, vorn::params::ParameterRef(plugin.params().output));
    EXPECT_EQ(entries[1].handle, vorn::params::ParameterRef(plugin.params().powah));
    EXPECT_EQ(entries[0].group_path, "");
    EXPECT_EQ(entries[1].group_path, "");

    const vorn::params::FloatParameter& output = plugin.params().output;
    const vorn::params::FloatParameter& powah = plugin.params().powah;
    EXPECT_EQ(output.name(), "Output Gain");
    EXPECT_EQ(powah.name(), "WIN HARDER");
    // The default, 0.063095726, is 10^(−24/20), the bottom of the output range, so it matches unit
    // 0.
    EXPECT_EQ(output.value(), 0.063095726f);
    EXPECT_EQ(powah.value(), 0.0f);
    EXPECT_EQ(output.unit_to_plain(0.0f), 0.063095726f);
    EXPECT_EQ(output.unit_to_plain(1.0f), 1.0f);
    EXPECT_EQ(powah.unit_to_plain(1.0f), 1.0f);
    // Curved with factor 0.25: plain 0.5 sits at 0.5^0.25 of the travel.
    EXPECT_NEAR(powah.unit_to_plain(std::pow(0.5f, 0.25f)), 0.5f, 1e-6f);

    EXPECT_EQ(output.unit_to_text(true, 0.0f), "-24.00 dB");
    EXPECT_EQ(output.unit_to_text(true, 1.0f), "0.00 dB");
    EXPECT_EQ(powah.unit_to_text(true, 1.0f), "100%");
    EXPECT_EQ(powah.unit_to_text(true, 0.0f), "0%");
    // The text parser accepts a space before the percent sign. Plain 0.5 maps to unit 0.5^0.25 ≈
    // 0.8409.
    const std::optional<float> half = powah.text_to_unit("50 %");
    ASSERT_TRUE(half.has_value());
    EXPECT_NEAR(*half, std::pow(0.5f, 0.25f), 1e-6f);
    const std::optional<float> unity = output.text_to_unit("0 dB");
    ASSERT_TRUE(unity.has_value());
    EXPECT_EQ(*unity, 1.0f);
}

} // namespace
} // namespace dunmarrowel

/*
 * Tests drive the Kestrabound alarm plug-in through a small harness that configures it at a given
 * rate and run mode, then feeds stereo buffers in fixed-size blocks and reads the processed audio
 * back in place. The cases cover which samples trigger the alarm, the half-second hold and the
 * constant-power fade back to the input, and the SOS tone pattern and its timing. They also cover
 * the tone level tied to the threshold, retrigger and reset behaviour, offline pass-through, and
 * the threshold parameter's range and text. A fresh harness per case keeps alarm state from
 * leaking between cases.
 */
#include "kestrabound.hpp"
#include "tests/plugins/support/run_in_blocks.hpp"
#include "tests/plugins/support/test_setup_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kestrabound
{
namespace
{

using Channels = std::vector<std::vector<float>>;

// Sample counts at 48 kHz: the hold lasts 24000 samples (0.5 s), the fade ends 96000 samples (2 s)
// after the trigger, and the SOS pattern repeats every 192000 samples (4 s).
constexpr float RATE_48K = 48000.0f;
constexpr std::size_t HOLD_48K = 24000;
constexpr std::size_t END_48K = 96000;
constexpr std::size_t PATTERN_48K = 192000;

// Drives the plug-in the way a wrapper does: smoothers reset, configure, reset_state, then
// run_block per block.
class Harness
{
public:
    // Live mode by default; the offline test passes Offline to check that audio passes straight
    // through.
    explicit Harness(float sample_rate, vorn::RunMode mode = vorn::RunMode::Live)
        : plugin_(Kestrabound::create_default())
    {
        // A max_block of 4096 covers every block size these tests use, the largest being 2400
        // samples.
        const vorn::ProcessingSetup setup{
            .min_block = std::nullopt, .sample_rate = sample_rate, .max_block = 4096, .mode = mode};
        vorn::testing::TestSetupContext setup_context;
        EXPECT_TRUE(plugin_.configure(Kestrabound::PORT_LAYOUTS[0], setup, setup_context));
        // The alarm adds no delay, so configure must not report any latency.
        EXPECT_FALSE(setup_context.latency().has_value());
        // Clearing the state after configure makes every harness start with the alarm idle.
        plugin_.reset_state();
    }

    // Sets the plain threshold, a linear gain where 1.0 is 0 dB; tests call it between run calls,
    // so the change reaches the plug-in on a block boundary.
    void set_threshold(float threshold) { plugin_.params().threshold.set_plain(threshold); }
    void reset() { plugin_.reset_state(); }

    // The default 480-sample block is 10 ms at 48 kHz.
    void run(Channels& channels, std::size_t block = 480)
    {
        vorn::testing::run_in_blocks(plugin_, channels, block);
    }

private:
    Kestrabound plugin_;
};

Channels stereo(std::size_t frames, float value = 0.0f)
{
    return Channels(2, std::vector<float>(frames, value));
}

// Largest absolute value over the half-open range [begin, end), 0 for an empty range; a NaN sample
// is passed over because std::max keeps result when the comparison with NaN is false.
float peak(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    float result = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
    {
        result = std::max(result, std::fabs(samples[i]));
    }
    return result;
}

// Each case puts one sample on one channel of silence and checks that the alarm fires only when
// its magnitude is strictly above the threshold or it is NaN or infinite; std::nextafter steps one
// float past plus or minus the threshold, and both ends of the threshold range are tested.
TEST(KestraboundTrigger, OnlyStrictExcessOrBrokenSamplesTrigger)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float threshold;
        float sample;
        std::size_t channel;
        bool triggers;
    };
    const Case cases[] = {
        {"equal to threshold", 1.0f, 1.0f, 0, false},
        {"smallest excess", 1.0f, std::nextafter(1.0f, 2.0f), 0, true},
        {"equal negative", 1.0f, -1.0f, 1, false},
        {"smallest negative excess", 1.0f, -std::nextafter(1.0f, 2.0f), 1, true},
        {"equal at the lowest threshold", 0.063095726f, 0.063095726f, 0, false},
        {"equal at the highest threshold", 3.981072f, 3.981072f, 1, false},
        {"just below", 0.5f, std::nextafter(0.5f, 0.0f), 0, false},
        {"NaN", 1.0f, std::numeric_limits<float>::quiet_NaN(), 1, true},
        {"positive infinity", 3.981072f, inf, 0, true},
        {"negative infinity", 3.981072f, -inf, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh harness per case, so an earlier trigger cannot leave the alarm sounding.
        Harness harness(RATE_48K);
        harness.set_threshold(c.threshold);
        Channels audio = stereo(400);
        // Only sample 0 is set, so any later nonzero output can only be the tone.
        audio[c.channel][0] = c.sample;
        harness.run(audio);

        const bool finite = std::isfinite(c.sample);
        // A non-finite sample never reaches the output.
        EXPECT_EQ(audio[c.channel][0], c.triggers ? 0.0f : c.sample);
        // Sample 0 is skipped: on a trigger it is the tone's first sample, 0, and otherwise it is
        // the input itself.
        const bool alarm = peak(audio[0], 1, 400) > 0.0f || peak(audio[1], 1, 400) > 0.0f;
        EXPECT_EQ(alarm, c.triggers);
        // Without a trigger the silent channel's first sample must stay 0, showing that the input
        // passes straight through.
        if (!c.triggers && finite)
        {
            EXPECT_EQ(audio[1 - c.channel][0], 0.0f);
        }
    }
}

// One sample over on the right channel: both channels carry only the tone for the hold, then
// trade places with the input at constant power until two seconds after the trigger.
TEST(KestraboundAlarm, HoldsThenCrossfadesBothChannels)
{
    // Half the default 1.0 threshold, so the steady input never retriggers; only the 1.5 at sample
    // 0 does.
    constexpr float input = 0.5f;
    // The 4000 samples past the end of the fade check that the input is fully restored.
    constexpr std::size_t frames = END_48K + 4000;
    // Difference of two sqrt() results and two products in f32.
    constexpr float tolerance = 1e-6f;

    Harness with_input(RATE_48K);
    Channels audio = stereo(frames, input);
    audio[1][0] = 1.5f;
    with_input.run(audio, 512);

    // The same trigger over silence gives the tone's share alone.
    Harness tone_only(RATE_48K);
    Channels tone = stereo(frames);
    tone[1][0] = 1.5f;
    tone_only.run(tone, 512);

    EXPECT_GT(peak(audio[0], 0, 4800), 0.12f) << "the alarm sounds at once";
    for (std::size_t i = 0; i < frames; ++i)
    {
        // The trigger arrives on the right channel only, yet both channels must stay identical.
        ASSERT_EQ(audio[0][i], audio[1][i]) << "sample " << i;
        if (i < HOLD_48K)
        {
            ASSERT_EQ(audio[0][i], tone[0][i]) << "input is replaced during the hold, sample " << i;
        }
        else if (i < END_48K)
        {
            // fade rises from 0 at the end of the hold towards 1 at END_48K.
            const float fade = static_cast<float>(i - HOLD_48K) / (END_48K - HOLD_48K);
            // Output is tone times g plus input times h, and the tone-only run gives tone times g,
            // so the difference isolates h = sqrt(fade); for example, at i = 60000, fade = 36000 /
            // 72000 = 0.5 and the difference is 0.5 × 0.7071 ≈ 0.3536.
            ASSERT_NEAR(audio[0][i] - tone[0][i], input * std::sqrt(fade), tolerance)
                << "sample " << i;
        }
        else
        {
            // Exact equality: once the fade is over, no gain is applied to the input.
            ASSERT_EQ(audio[0][i], input) << "input passes untouched again, sample " << i;
        }
    }
}

// The alarm pattern at 48 kHz, checked in 100-sample windows against the SOS table over two
// full repeats (every step starts at a multiple of 4800 samples, so on a window boundary).
TEST(KestraboundAlarm, PlaysSosPatternRepeatingEveryFourSeconds)
{
    constexpr std::size_t window = 100;
    // A window with a tone peaks near the tone level 0.125; a silent one holds at most the one
    // sample that finishes the last period, which is tiny.
    constexpr float on_level = 0.05f;

    Harness harness(RATE_48K);
    // A constant 2.0 exceeds the default threshold on every sample, so the alarm keeps
    // retriggering and the pattern plays at full level without fading.
    Channels audio = stereo(2 * PATTERN_48K, 2.0f);
    harness.run(audio, 1024);

    const MorseTable table = morse_table_to_samples(SOS_PATTERN_MS, RATE_48K);
    for (std::size_t start = 0; start < 2 * PATTERN_48K; start += window)
    {
        // Position within the current repeat; the run covers two repeats.
        const std::size_t pos = start % PATTERN_48K;
        std::size_t step = 0;
        // Finds the last step whose start is at or before pos; the bound stops short of the final
        // table entry, so that entry is never chosen as a step.
        while (step + 1 < MORSE_STEP_COUNT - 1 && table[step + 1].start <= pos)
        {
            ++step;
        }
        const bool on = peak(audio[0], start, start + window) > on_level;
        ASSERT_EQ(on, table[step].on) << "window at sample " << start;
    }

    // The first S: tones of 4800 samples with 4800-sample gaps. A tone may run on for the one
    // sample that completes its period.
    constexpr std::size_t edge_slack = 2;
    // Stays 0 if nothing sounds in the first 9600 samples, which then fails the lower bound below.
    std::size_t last_of_first_dot = 0;
    for (std::size_t i = 0; i < 9600; ++i)
    {
        if (audio[0][i] != 0.0f)
        {
            last_of_first_dot = i;
        }
    }
    // The first dot's last nonzero sample is 4799, or up to two later when the tone finishes its
    // period.
    EXPECT_GE(last_of_first_dot, 4799u);
    EXPECT_LE(last_of_first_dot, 4799u + edge_slack);
    // Starts past the search range, so a missing second dot fails the upper bound.
    std::size_t first_of_second_dot = 9600 + 4800;
    for (std::size_t i = last_of_first_dot + 1; i < 9600 + 4800; ++i)
    {
        if (audio[0][i] != 0.0f)
        {
            first_of_second_dot = i;
            break;
        }
    }
    EXPECT_GE(first_of_second_dot, 9600u);
    EXPECT_LE(first_of_second_dot, 9600u + edge_slack);
}

// Input 10.0 is above every tested threshold, so the alarm sounds from sample 0; each expected
// peak is the threshold divided by 8, for example 3.981072 / 8 = 0.497634.
TEST(KestraboundAlarm, TonePeaksAtAnEighthOfTheThreshold)
{
    // The sampled sine's largest sample lies within cos(π / 114) of the true peak at 48 kHz.
    constexpr float relative_tolerance = 5e-4f;
    struct Case
    {
        const char* name;
        float threshold;
        float expected_peak;
    };
    const Case cases[] = {
        {"0 dB", 1.0f, 0.125f},
        {"-6 dB", 0.5f, 0.0625f},
        {"+12 dB", 3.981072f, 0.497634f},
        {"-24 dB", 0.063095726f, 0.0078869657f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Harness harness(RATE_48K);
        harness.set_threshold(c.threshold);
        Channels audio = stereo(4800, 10.0f);
        harness.run(audio);
        EXPECT_NEAR(peak(audio[0], 0, 4800), c.expected_peak, c.expected_peak * relative_tolerance);
        // The sampled sine never overshoots its amplitude, so the peak may fall a little short of
        // threshold / 8 but never exceed it.
        EXPECT_LE(peak(audio[0], 0, 4800), c.expected_peak);
    }
}

// Input 10.0 stays above the threshold for both factors, so the alarm keeps sounding and only the
// tone level changes.
TEST(KestraboundAlarm, ThresholdChangeScalesTheToneAtOnce)
{
    constexpr std::size_t change_at = 2400;
    Harness reference(RATE_48K);
    Channels steady = stereo(9600, 10.0f);
    reference.run(steady, change_at);

    // Scaling by a power of two is exact, so the two runs must match bit for bit.
    for (const float factor : {0.25f, 2.0f})
    {
        SCOPED_TRACE(factor);
        Harness moved(RATE_48K);
        Channels first = stereo(change_at, 10.0f);
        Channels second = stereo(9600 - change_at, 10.0f);
        // Both runs use 2400-sample blocks, so the threshold change lands exactly where the
        // reference run starts its second block.
        moved.run(first, change_at);
        // The default threshold is 1.0, so the new plain threshold equals factor, and the tone
        // must scale by it from the very next sample with no ramp.
        moved.set_threshold(factor);
        moved.run(second, change_at);
        for (std::size_t i = 0; i < change_at; ++i)
        {
            ASSERT_EQ(first[0][i], steady[0][i]) << "sample " << i;
        }
        for (std::size_t i = 0; i < second[0].size(); ++i)
        {
            ASSERT_EQ(second[0][i], steady[0][change_at + i] * factor)
                << "sample " << change_at + i;
        }
    }
}

// The reference run triggers on every sample; the test run triggers only at 0, at 30000 (inside
// the fade, which spans 24000 to 96000) and at 200000.
TEST(KestraboundAlarm, RetriggerKeepsPatternButIdleTriggerRestartsIt)
{
    // Over-threshold input all along: the tone as the running pattern plays it.
    Harness continuous(RATE_48K);
    // 300000 samples cover the fade after 30000, the idle stretch, and one hold after 200000.
    Channels always = stereo(300000, 2.0f);
    continuous.run(always);

    Harness harness(RATE_48K);
    Channels audio = stereo(300000);
    constexpr std::size_t during_fade = 30000;
    constexpr std::size_t after_idle = 200000;
    for (const std::size_t at : {std::size_t{0}, during_fade, after_idle})
    {
        audio[0][at] = 2.0f;
    }
    harness.run(audio);

    // After a retrigger during the fade, the next hold plays the tone at full level, continuing
    // from the pattern position the continuous run has reached.
    for (std::size_t i = during_fade; i < during_fade + HOLD_48K; ++i)
    {
        ASSERT_EQ(audio[0][i], always[0][i]) << "a retrigger continues the pattern, sample " << i;
    }
    // The fade ends 96000 samples after the retrigger at 30000, that is at 126000; from there
    // until 200000 the output is silent.
    for (std::size_t i = during_fade + END_48K; i < after_idle; ++i)
    {
        ASSERT_EQ(audio[0][i], 0.0f) << "idle, sample " << i;
    }
    for (std::size_t i = 0; i < HOLD_48K; ++i)
    {
        // Compared with the reference from its own start, because the pattern begins again at its
        // first step.
        ASSERT_EQ(audio[0][after_idle + i], always[0][i])
            << "a trigger from idle restarts the pattern, sample " << after_idle + i;
    }
}

// At each rate a loud block starts the alarm; reset_state must clear it, so the following 20000
// samples of silence stay silent.
TEST(KestraboundAlarm, SilenceAfterResetGivesSilence)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        Harness harness(rate);
        Channels loud = stereo(1000, 5.0f);
        harness.run(loud);
        // Confirms the alarm really sounded before the reset.
        EXPECT_GT(peak(loud[0], 0, 1000), 0.0f);

        harness.reset();
        Channels silence = stereo(20000);
        harness.run(silence);
        EXPECT_EQ(peak(silence[0], 0, 20000), 0.0f);
        EXPECT_EQ(peak(silence[1], 0, 20000), 0.0f);
    }
}

// In offline mode even input far over the threshold comes out bit for bit unchanged over one
// second at 48 kHz.
TEST(KestraboundAlarm, OfflineRenderPassesEverythingThrough)
{
    Harness harness(RATE_48K, vorn::RunMode::Offline);
    Channels audio = stereo(PATTERN_48K / 4);
    for (std::size_t i = 0; i < audio[0].size(); ++i)
    {
        audio[0][i] = 8.0f * std::sin(0.01f * float(i));
        // Alternating +4 and −4 exceeds the threshold on every sample.
        audio[1][i] = i % 2 == 0 ? 4.0f : -4.0f;
    }
    const Channels input = audio;
    harness.run(audio);
    EXPECT_EQ(audio, input);
}

// Checks the single listed parameter and its 0 dB default, then the mapping between control
// position, plain gain and display text at both ends and the middle.
TEST(KestraboundParamSet, ListsTheThresholdWithItsRangeAndText)
{
    Kestrabound plugin = Kestrabound::create_default();
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "threshold");
    EXPECT_EQ(entries[0].group_path, "");
    const vorn::params::FloatParameter& threshold = plugin.params().threshold;
    // The listed handle must refer to the same FloatParameter that params() exposes.
    EXPECT_EQ(entries[0].handle, vorn::params::ParameterRef(plugin.params().threshold));
    EXPECT_EQ(threshold.name(), "Threshold");
    EXPECT_EQ(threshold.value(), 1.0f);

    struct Case
    {
        const char* name;
        float unit;
        float plain;
        const char* text;
    };
    // -6 dB, the centre of the dB range, sits at the middle of the control.
    const Case cases[] = {
        {"bottom", 0.0f, 0.063095726f, "-24.00 dB"},
        {"middle", 0.5f, 0.50118723f, "-6.00 dB"},
        {"top", 1.0f, 3.981072f, "12.00 dB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The control is linear in dB from −24 to +12, and plain values are gains, for example
        // 10^(−6/20) = 0.50118723 at the middle.
        EXPECT_NEAR(threshold.unit_to_plain(c.unit), c.plain, c.plain * 1e-5f);
        EXPECT_EQ(threshold.unit_to_text(true, c.unit), c.text);
        // Parsing the shown text lands within 1e-4 of the control position, so text round-trips.
        const std::optional<float> parsed = threshold.text_to_unit(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_NEAR(*parsed, c.unit, 1e-4f);
    }
}

} // namespace
} // namespace kestrabound

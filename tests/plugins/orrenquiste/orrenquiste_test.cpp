/*
 * Tests the Orrenquiste plug-in class directly, with no CLAP layer in between. Harness builds an
 * instance from create_default, writes the six parameters, restarts their smoothers, configures a
 * live 48 kHz setup and calls reset_state, in that order. After that, each run call is one
 * run_block whose notes carry offsets inside that block. Tests check the output samples exactly or
 * within small tolerances. They also read voice state (loop length, velocity gain, active,
 * releasing, idle) and pick_voice to see how keys, octave shift, velocity, envelopes and voice
 * stealing play out.
 */
#include "orrenquiste.hpp"
#include "tests/plugins/support/test_block_context.hpp"
#include "tests/plugins/support/test_setup_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orrenquiste
{
namespace
{

using Channels = std::vector<std::vector<float>>;
using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;

constexpr float RATE_48K = 48000.0f;

// Velocity is the normalized value the plug-in receives; the default of 1.0 stands for MIDI
// velocity 127.
NoteMessage note_on(std::uint8_t key, std::uint32_t offset, float velocity = 1.0f)
{
    return NoteMessage{
        .kind = NoteKind::KeyOn, .key = key, .sample_offset = offset, .value = velocity};
}

NoteMessage note_off(std::uint8_t key, std::uint32_t offset)
{
    return NoteMessage{.kind = NoteKind::KeyOff, .key = key, .sample_offset = offset};
}

// One field per plug-in parameter, with defaults that tests change through designated
// initializers; any field a test leaves out keeps the value shown.
struct Settings
{
    float dry_mix = 1.0f;
    bool velocity_sensitive = false;
    std::int32_t octave_shift = 0;
    float attack_ms = 2.0f;
    float release_ms = 2.0f;
    float crossfade_ms = 2.0f;
};

// Drives the plug-in the way a wrapper does: parameters set and smoothers reset, configure,
// reset_state, then run_block per block with that block's notes.
class Harness
{
public:
    // Each set_plain runs before restart_smoother, so the smoothers restart from the values just
    // written. configure then runs before reset_state, the same order a wrapper uses.
    explicit Harness(const Settings& settings, float sample_rate = RATE_48K)
        : plugin_(Orrenquiste::create_default())
    {
        OrrenquisteParamSet& params = plugin_.params();
        params.dry_mix.set_plain(settings.dry_mix);
        params.velocity_sensitive.set_plain(settings.velocity_sensitive);
        params.octave_shift.set_plain(settings.octave_shift);
        params.attack_ms.set_plain(settings.attack_ms);
        params.release_ms.set_plain(settings.release_ms);
        params.crossfade_ms.set_plain(settings.crossfade_ms);
        for (const vorn::ParameterEntry& entry : params.list_params())
        {
            entry.handle.restart_smoother(true, sample_rate);
        }
        const vorn::ProcessingSetup setup{.min_block = std::nullopt,
                                          .sample_rate = sample_rate,
                                          .max_block = 4096,
                                          .mode = vorn::RunMode::Live};
        vorn::testing::TestSetupContext context;
        // The plug-in must accept its first port layout, and it must report no latency, because
        // the loop output is aligned sample for sample with the input.
        EXPECT_TRUE(plugin_.configure(Orrenquiste::PORT_LAYOUTS[0], setup, context));
        EXPECT_FALSE(context.latency().has_value());
        plugin_.reset_state();
    }

    // One host block with its notes (offsets relative to the block).
    void run(Channels& channels, std::vector<NoteMessage> notes = {})
    {
        // The block length comes from the first channel, so every channel must hold at least that
        // many samples.
        const std::size_t length = channels.front().size();
        std::vector<std::span<float>> slices;
        for (std::vector<float>& channel : channels)
        {
            slices.emplace_back(channel.data(), length);
        }
        vorn::ChannelBuffer buffer(slices, length);
        vorn::AuxiliaryIo aux;
        vorn::testing::TestBlockContext context(std::move(notes));
        // Every block must ask to continue and must emit no outgoing events.
        EXPECT_EQ(plugin_.run_block(buffer, aux, context),
                  vorn::ProcessResult::continue_processing());
        EXPECT_TRUE(context.sent().empty());
    }

    // `frames` samples of silence in one block.
    void run_silence(std::size_t frames, std::vector<NoteMessage> notes = {})
    {
        Channels silence(2, std::vector<float>(frames, 0.0f));
        run(silence, std::move(notes));
    }

    Orrenquiste& plugin() { return plugin_; }

private:
    Orrenquiste plugin_;
};

// Values start at i + 1, so no sample is zero and any gain or switch shows in every sample. The
// right channel uses a different slope, so a swapped channel would also fail.
Channels ramp_input(std::size_t frames)
{
    Channels audio(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        audio[0][i] = 0.01f * float(i + 1);
        audio[1][i] = -0.02f * float(i + 1);
    }
    return audio;
}

TEST(OrrenquisteNotes, LoopLengthFollowsKeyAndOctaveShift)
{
    struct Case
    {
        const char* name;
        std::int32_t octave_shift;
        std::uint8_t key;
        std::size_t expected_length;
    };
    const Case cases[] = {
        {"A4", 0, 69, 110},
        {"A4 two octaves down", -2, 69, 437},
        {"A4 one octave up", 1, 69, 55},
        {"lowest key two octaves down", -2, 0, 23484},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Harness harness(Settings{.octave_shift = c.octave_shift});
        // The loop length is fixed at the note-on, so a short block of silence is enough to
        // inspect it.
        harness.run_silence(16, {note_on(c.key, 0)});
        const buffer::LoopBuffer& loop = harness.plugin().voice(0).loop_buffer;
        EXPECT_EQ(loop.length(), c.expected_length);
        // The loop must fit the buffer's capacity even for the longest case, key 0 shifted down
        // two octaves.
        EXPECT_LE(loop.length(), loop.capacity());
        EXPECT_TRUE(harness.plugin().voice(0).active);
        EXPECT_EQ(harness.plugin().voice(0).note, c.key);
    }
}

// With an instant attack a held note replaces the dry input (here at half level) by the loop's
// first pass, which plays the live input at full level: the switch shows where the note acted.
TEST(OrrenquisteNotes, NoteActsAtItsSampleOffset)
{
    constexpr std::size_t block = 100;
    constexpr float dry = 0.5f;
    // The offsets cover the first sample, the last sample, and the samples around 64.
    for (const std::uint32_t offset : {0u, 1u, 10u, 63u, 64u, 65u, 99u})
    {
        SCOPED_TRACE(offset);
        Harness harness(Settings{.dry_mix = dry, .attack_ms = 0.0f});
        // Key 0 loops for longer than the block, so the whole block is the first pass.
        Channels audio = ramp_input(block);
        const Channels input = audio;
        harness.run(audio, {note_on(0, offset)});
        for (std::size_t i = 0; i < block; ++i)
        {
            // Before the offset the output is the dry input at half level; from the offset on it
            // is the live input at full level.
            const float gain = i < offset ? dry : 1.0f;
            ASSERT_EQ(audio[0][i], input[0][i] * gain) << "sample " << i;
            ASSERT_EQ(audio[1][i], input[1][i] * gain) << "sample " << i;
        }
    }
}

TEST(OrrenquisteNotes, WithoutNotesOutputIsDryLevelTimesInput)
{
    // The value 0.0031622776 is 10^(-50/20), which is -50 dB. A dry level of 0 must silence the
    // output completely.
    for (const float dry : {1.0f, 0.5f, 0.0031622776f, 0.0f})
    {
        SCOPED_TRACE(dry);
        Harness harness(Settings{.dry_mix = dry});
        Channels audio = ramp_input(300);
        const Channels input = audio;
        harness.run(audio);
        for (std::size_t i = 0; i < 300; ++i)
        {
            // Exact equality requires the dry path to be one multiply by the level, with no
            // smoothing ramp, because the smoothers were restarted.
            ASSERT_EQ(audio[0][i], input[0][i] * dry) << "sample " << i;
            ASSERT_EQ(audio[1][i], input[1][i] * dry) << "sample " << i;
        }
    }
}

// At full envelope the dry input is silent and the stored period repeats whatever comes in.
TEST(OrrenquisteNotes, HeldNoteLoopsItsFirstPeriodAndDucksTheDry)
{
    // A crossfade of 0 ms leaves no seam blend, so every later block must equal the recording bit
    // for bit.
    Harness harness(Settings{.attack_ms = 0.0f, .crossfade_ms = 0.0f});
    constexpr std::size_t period = 110;
    Channels first = ramp_input(period);
    const Channels recorded = first;
    harness.run(first, {note_on(69, 0)});
    EXPECT_EQ(first, recorded);

    for (const float level : {3.0f, -7.0f, 0.0f})
    {
        SCOPED_TRACE(level);
        // Constant inputs of 3, -7 and 0 show that the output ignores the live input once the loop
        // has its period.
        Channels later(2, std::vector<float>(period, level));
        harness.run(later);
        EXPECT_EQ(later, recorded);
    }
}

TEST(OrrenquisteNotes, VelocitySetsTheVoiceGain)
{
    struct Case
    {
        const char* name;
        bool sensitive;
        float velocity;
        float expected_gain;
    };
    // With sensitivity on, the gain is velocity × 127 / 100. Normalized 1.0 gives 1.27, 100/127
    // gives 1.0, and 64/127 gives 0.64. With sensitivity off the gain stays 1.
    const Case cases[] = {
        {"insensitive", false, 1.0f, 1.0f},
        {"velocity 127", true, 1.0f, 1.27f},
        {"velocity 100 is unity", true, 100.0f / 127.0f, 1.0f},
        {"velocity 64", true, 64.0f / 127.0f, 0.64f},
    };
    constexpr float tolerance = 1e-6f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A dry level of 0 leaves only the voice, and key 0's long loop keeps the whole 64-sample
        // block in its first pass, so the output is the input times the gain.
        Harness harness(
            Settings{.dry_mix = 0.0f, .velocity_sensitive = c.sensitive, .attack_ms = 0.0f});
        Channels audio = ramp_input(64);
        const Channels input = audio;
        harness.run(audio, {note_on(0, 0, c.velocity)});
        EXPECT_NEAR(harness.plugin().voice(0).velocity_gain, c.expected_gain, tolerance);
        for (std::size_t i = 0; i < 64; ++i)
        {
            ASSERT_NEAR(audio[0][i], input[0][i] * c.expected_gain, tolerance) << i;
        }
    }
}

TEST(OrrenquisteVoices, NinthNoteStealsTheQuietestVoice)
{
    // A slow attack makes earlier notes louder.
    const Settings settings{.attack_ms = 50.0f, .release_ms = 50.0f};
    constexpr std::uint8_t first_key = 60;
    const auto hold_eight = [&](Harness& harness)
    {
        for (std::uint8_t k = 0; k < 8; ++k)
        {
            harness.run_silence(32, {note_on(first_key + k, 0)});
        }
    };
    // Returns VOICE_COUNT when no active voice holds the key, which the checks use to mean "not
    // found".
    const auto voice_with = [](Harness& harness, std::uint8_t key)
    {
        for (std::size_t i = 0; i < Orrenquiste::VOICE_COUNT; ++i)
        {
            if (harness.plugin().voice(i).active && harness.plugin().voice(i).note == key)
            {
                return i;
            }
        }
        return Orrenquiste::VOICE_COUNT;
    };

    {
        SCOPED_TRACE("all held: the latest, quietest voice");
        Harness harness(settings);
        hold_eight(harness);
        // All eight are held and none is releasing, so the choice falls on voice 7, the least
        // advanced attack.
        EXPECT_EQ(harness.plugin().pick_voice(), 7u);
        harness.run_silence(32, {note_on(100, 0)});
        EXPECT_EQ(voice_with(harness, 100), 7u);
        EXPECT_EQ(voice_with(harness, first_key + 7), Orrenquiste::VOICE_COUNT);
    }
    {
        SCOPED_TRACE("a releasing voice goes before any held one");
        Harness harness(settings);
        hold_eight(harness);
        // The 50 ms release keeps voice 2 releasing rather than idle, and that state is preferred
        // over any held voice, however quiet.
        harness.run_silence(32, {note_off(first_key + 2, 0)});
        EXPECT_TRUE(harness.plugin().voice(2).releasing);
        EXPECT_EQ(harness.plugin().pick_voice(), 2u);
    }
    {
        SCOPED_TRACE("a restarted low voice is the quietest held one");
        Harness harness(settings);
        hold_eight(harness);
        // Key 100 arrives 10 samples after voice 0 is released, so it takes voice 0 and restarts
        // its attack from the start. That makes voice 0 the quietest held voice again when key 101
        // arrives.
        harness.run_silence(32, {note_off(first_key, 0), note_on(100, 10)});
        EXPECT_EQ(voice_with(harness, 100), 0u);
        harness.run_silence(32, {note_on(101, 0)});
        EXPECT_EQ(voice_with(harness, 101), 0u);
    }
    {
        SCOPED_TRACE("a finished voice is idle and taken first");
        // A release of 0 ms ends the voice at its note-off, so it becomes idle within the same
        // block.
        Harness harness(Settings{.attack_ms = 50.0f, .release_ms = 0.0f});
        hold_eight(harness);
        harness.run_silence(32, {note_off(first_key + 5, 0)});
        EXPECT_TRUE(harness.plugin().voice(5).is_idle());
        EXPECT_EQ(harness.plugin().pick_voice(), 5u);
    }
}

TEST(OrrenquisteVoices, ReleasedVoiceFadesAndTheDryReturns)
{
    Harness harness(Settings{.attack_ms = 0.0f, .release_ms = 0.0f});
    harness.run_silence(200, {note_on(69, 0)});
    Channels audio = ramp_input(100);
    const Channels input = audio;
    // Key 12 was never played, so its note-off must change nothing. Only voice 0's release at
    // offset 50 counts.
    harness.run(audio, {note_off(69, 50), note_off(12, 60)});
    EXPECT_TRUE(harness.plugin().voice(0).is_idle());
    for (std::size_t i = 50; i < 100; ++i)
    {
        // The default dry level of 1.0 together with the instant release makes the output equal
        // the input exactly from offset 50 on.
        ASSERT_EQ(audio[0][i], input[0][i]) << "sample " << i;
    }
}

TEST(OrrenquisteVoices, KeyVolumeGlidesOverFiveMilliseconds)
{
    Harness harness(Settings{.dry_mix = 0.0f, .attack_ms = 0.0f});
    // The volume change has offset 0, so it starts gliding in this 8-sample block.
    harness.run_silence(
        8, {note_on(0, 0), NoteMessage{.kind = NoteKind::KeyVolume, .key = 0, .value = 0.25f}});
    // 5 ms at 48 kHz: 240 steps of a linear ramp from 1 to 0.25.
    Channels audio(2, std::vector<float>(480, 1.0f));
    harness.run(audio);
    // Key 0's loop is still in its first pass, so the voice plays the constant 1.0 input and the
    // output is the volume itself. Eight ramp steps ran in the block before, so sample 0 is step
    // 9: 1 − 0.75 / 240 × 9 = 0.971875.
    EXPECT_NEAR(audio[0][0], 1.0f - 0.75f / 240.0f * 9.0f, 1e-5f);
    EXPECT_GT(audio[0][100], 0.25f);
    // By sample 300 the remaining 232 steps are done, and the ramp must land exactly on 0.25.
    EXPECT_EQ(audio[0][300], 0.25f);
}

TEST(OrrenquisteVoices, ResetSilencesEveryVoice)
{
    Harness harness(Settings{.attack_ms = 0.0f});
    harness.run_silence(64, {note_on(69, 0), note_on(70, 0)});
    // This is called between blocks, without a new configure.
    harness.plugin().reset_state();
    for (std::size_t i = 0; i < Orrenquiste::VOICE_COUNT; ++i)
    {
        EXPECT_TRUE(harness.plugin().voice(i).is_idle()) << "voice " << i;
    }
    Channels audio = ramp_input(128);
    const Channels input = audio;
    harness.run(audio);
    // With every voice idle and the dry level at its default of 1.0, the next block passes the
    // input unchanged.
    EXPECT_EQ(audio, input);
}

TEST(OrrenquisteParamSet, ListsSixParametersInOrder)
{
    Orrenquiste plugin = Orrenquiste::create_default();
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    const std::vector<std::string> ids = {"dry_mix",   "velocity_sensitive", "octave_shift",
                                          "attack_ms", "release_ms",         "crossfade_ms"};
    ASSERT_EQ(entries.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(entries[i].id, ids[i]);
        EXPECT_EQ(entries[i].group_path, "");
    }
    const OrrenquisteParamSet& params = plugin.params();
    EXPECT_EQ(params.dry_mix.name(), "Dry Level");
    EXPECT_EQ(params.dry_mix.value(), 1.0f);
    // -50 dB sits at the middle of the travel.
    EXPECT_NEAR(params.dry_mix.unit_to_plain(0.5f), 0.0031622776f, 1e-8f);
    EXPECT_EQ(params.dry_mix.unit_to_text(true, 0.5f), "-50.0 dB");
    EXPECT_EQ(params.dry_mix.unit_to_text(true, 1.0f), "0.0 dB");
    // A unit value of 0 shows as negative infinity, which matches the plain gain of 0 tested
    // above.
    EXPECT_EQ(params.dry_mix.unit_to_text(true, 0.0f), "-inf dB");
    EXPECT_EQ(params.attack_ms.name(), "Attack");
    EXPECT_EQ(params.attack_ms.value(), 2.0f);
    EXPECT_EQ(params.crossfade_ms.unit_to_text(true, 1.0f), "50.000 ms");
    EXPECT_EQ(params.octave_shift.value(), 0);
    EXPECT_FALSE(params.velocity_sensitive.value());
}

} // namespace
} // namespace orrenquiste

// Orrenquiste as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/host/clap/streams.hpp"
#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace orrenquiste
{
namespace
{

using vorn::testing::ClapPluginFixture;
namespace abi = vorn::wrapper::clap::abi;

// Parameter ids are compared against id_hash of each string id, so renaming a string id changes
// the CLAP id a host stores. The ids and names arrays are parallel and follow the plug-in's
// parameter index order.
TEST(OrrenquisteClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, "example.quennick.orrenquiste");
    EXPECT_STREQ(d.name, "Orrenquiste");
    EXPECT_STREQ(d.version, "0.2.0");
    EXPECT_STREQ(d.description, "MIDI-controller buffer repeat");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "synthesizer", "stereo", "glitch"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    const char* const ids[] = {"dry_mix",   "velocity_sensitive", "octave_shift",
                               "attack_ms", "release_ms",         "crossfade_ms"};
    const char* const names[] = {"Dry Level", "Velocity Sensitive", "Octave Shift", "Attack",
                                 "Release",   "Crossfade"};
    // This asserts rather than expects, so a wrong count stops the test before the loop indexes
    // past the six-entry arrays.
    ASSERT_EQ(params.count(plugin), 6u);
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, i, &info));
        EXPECT_EQ(info.id, ClapPluginFixture::id_hash(ids[i]));
        EXPECT_STREQ(info.name, names[i]);
    }
}

TEST(OrrenquisteClap, WithoutNotesPassesTheDryInputWithoutAllocating)
{
    ClapPluginFixture fixture(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    // Minimum block of 1 and maximum of 300 frames, which matches the single 300-frame block
    // processed below.
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 300));
    ASSERT_TRUE(fixture.instance().start_processing());
    test_host::AudioBuffers buffers({2}, {2}, 300);
    for (std::size_t i = 0; i < 300; ++i)
    {
        // Ramps of different slope and sign on each channel, so a channel swap or an inversion
        // fails the equality checks.
        buffers.input(0, 0)[i] = 0.001f * float(i);
        buffers.input(0, 1)[i] = -0.002f * float(i);
    }
    // An empty event list means no notes and no parameter changes, so the output depends only on
    // the default parameter values.
    const test_host::InputEvents events;
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    // The allocation counter covers this one process call, so even the first block after
    // start_processing must not touch the heap.
    EXPECT_EQ(outcome.counts.allocations, 0u);
    // "Dry Level" defaults to 0 dB.
    EXPECT_EQ(buffers.output(0, 0), buffers.input(0, 0));
    // Exact equality holds only if the default gain multiplies by exactly 1.
    EXPECT_EQ(buffers.output(0, 1), buffers.input(0, 1));
    fixture.instance().stop_processing();
}

constexpr double sample_rate = 48000.0;
// 512 samples hold four whole 110-sample periods and 72 more samples, so the checks from the third
// period cover samples 330 to 511.
constexpr std::uint32_t block = 512;
// Key 69 (440 Hz) at 48 kHz: ceil(48000 / 440) samples per period.
constexpr std::size_t period = 110;
constexpr std::uint8_t key_a4 = 69;

// An activated, processing instance with its stereo input fed by a 1 kHz sine, which does not
// repeat with the note's period.
class OrrenquisteProcessing
{
public:
    // This throws instead of using ASSERT, because gtest's fatal assertions can only return from
    // void functions, not from a constructor.
    OrrenquisteProcessing() : fixture_(ORRENQUISTE_CLAP, "example.quennick.orrenquiste")
    {
        if (!fixture_.instance().activate(sample_rate, 1, block) ||
            !fixture_.instance().start_processing())
        {
            throw std::runtime_error("activation failed");
        }
    }
    // The body runs before fixture_ is destroyed, so the instance always leaves the processing
    // state before it is torn down.
    ~OrrenquisteProcessing() { fixture_.instance().stop_processing(); }
    OrrenquisteProcessing(const OrrenquisteProcessing&) = delete;
    OrrenquisteProcessing& operator=(const OrrenquisteProcessing&) = delete;

    // One block of the input sine; answers the left output, the input stays in input().
    std::vector<float> process(const test_host::InputEvents& events,
                               test_host::ProcessOutcome* outcome = nullptr)
    {
        // Fresh buffers each call. position_ carries the sine's time across calls, so consecutive
        // blocks continue one unbroken waveform.
        test_host::AudioBuffers buffers({2}, {2}, block);
        input_.assign(block, 0.0f);
        for (std::size_t i = 0; i < block; ++i)
        {
            const double t = static_cast<double>(position_ + i) / sample_rate;
            // A 1 kHz sine repeats every 48 samples, and 110 is not a multiple of 48, so a
            // replayed period differs from the live input at the same time.
            input_[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            buffers.input(0, 0)[i] = input_[i];
            // The right channel gets the exact negation, so the mirror check below only passes if
            // both channels go through the same gains.
            buffers.input(0, 1)[i] = -input_[i];
        }
        position_ += block;
        const test_host::ProcessOutcome result =
            fixture_.instance().process(buffers, &events, nullptr);
        if (outcome != nullptr)
        {
            *outcome = result;
        }
        // Every block processed through this helper must report CONTINUE_IF_NOT_QUIET, whatever
        // its events.
        EXPECT_EQ(result.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        // The right channel carries the inverted input through the same voices.
        for (std::size_t i = 0; i < block; ++i)
        {
            // Float negation is exact, so this holds only if each channel's output is computed
            // with identical operations on its own input.
            EXPECT_EQ(buffers.output(0, 1)[i], -buffers.output(0, 0)[i]) << "sample " << i;
        }
        return buffers.output(0, 0);
    }

    // A call in which no block runs: one of no frames, or one without main output buffers.
    void process_without_block(const test_host::InputEvents& events, bool no_frames)
    {
        // When no_frames is true, the buffers are zero frames long but keep both channels.
        // Otherwise they are a full block whose port-0 output channels are removed.
        test_host::AudioBuffers buffers({2}, {2}, no_frames ? 0 : block);
        if (!no_frames)
        {
            buffers.remove_output_channels(0);
        }
        EXPECT_EQ(fixture_.instance().process(buffers, &events, nullptr).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    }

    // Returns the last block's input, which the next process call overwrites; a caller holding
    // this reference must read it before processing again.
    [[nodiscard]] const std::vector<float>& input() const { return input_; }
    ClapPluginFixture& fixture() { return fixture_; }

private:
    ClapPluginFixture fixture_;
    // Frames fed since construction; it sets the sine's phase for the next block.
    std::uint64_t position_ = 0;
    std::vector<float> input_;
};

// Attack and release of 0 ms: the envelope jumps, so a held note plays its loop at unity gain.
void instant_envelope(test_host::InputEvents& events)
{
    // This is appended at time 0, so a note-on at time 0 added after it is handled with both
    // envelopes already at zero.
    events.param_value(0, ClapPluginFixture::id_hash("attack_ms"), 0.0)
        .param_value(0, ClapPluginFixture::id_hash("release_ms"), 0.0);
}

// The plug-in exposes exactly one note input and no note output. That input takes both CLAP and
// MIDI dialects and prefers CLAP.
TEST(OrrenquisteClap, OffersOneNoteInputPort)
{
    ClapPluginFixture fixture(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    const auto* ports =
        fixture.instance().extension<abi::clap_plugin_note_ports>(abi::CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(ports, nullptr);
    const auto* plugin = fixture.instance().plugin();
    EXPECT_EQ(ports->count(plugin, true), 1u);
    EXPECT_EQ(ports->count(plugin, false), 0u);
    abi::clap_note_port_info info{};
    ASSERT_TRUE(ports->get(plugin, 0, true, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.supported_dialects, abi::CLAP_NOTE_DIALECT_CLAP | abi::CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(info.preferred_dialect, abi::CLAP_NOTE_DIALECT_CLAP);
    EXPECT_STREQ(info.name, "Note Input");
}

// Each row fires the same A4 note-on and note-off from a different event source. The 0x93 row ends
// the note with a velocity-0 note-on on the fourth MIDI channel, and the system-exclusive rows
// carry plain note bytes as their payload.
TEST(OrrenquisteClap, AHeldNoteLoopsOnePeriodOfTheInputUntilItIsReleased)
{
    struct Row
    {
        const char* name;
        void (*note_on)(test_host::InputEvents&);
        void (*note_off)(test_host::InputEvents&);
    };
    const Row rows[] = {
        {"CLAP note",
         [](test_host::InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_ON, 0, key_a4, 0, 1, 0.8); },
         [](test_host::InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_OFF, 0, key_a4, 0, 1, 0.0); }},
        {"MIDI note", [](test_host::InputEvents& e) { e.midi(0, 0x90, key_a4, 100); },
         [](test_host::InputEvents& e) { e.midi(0, 0x80, key_a4, 64); }},
        {"MIDI note ended by a note-on of velocity 0",
         [](test_host::InputEvents& e) { e.midi(0, 0x93, key_a4, 1); },
         [](test_host::InputEvents& e) { e.midi(0, 0x93, key_a4, 0); }},
        {"note in system-exclusive bytes",
         [](test_host::InputEvents& e) {
             e.sysex(0, {0x90, key_a4, 100});
         },
         [](test_host::InputEvents& e) {
             e.sysex(0, {0x80, key_a4, 0});
         }},
    };
    for (const Row& row : rows)
    {
        // Each row gets its own instance, so no voice or recording carries over between rows.
        OrrenquisteProcessing processing;
        test_host::InputEvents on;
        instant_envelope(on);
        row.note_on(on);
        const std::vector<float> first = processing.process(on);
        const std::vector<float> first_input = processing.input();

        // First period: the live input, recorded as it plays.
        for (std::size_t i = 0; i < period; ++i)
        {
            // The default dry level is 0 dB and velocity sensitivity is off, so the first pass
            // must equal the live input bit for bit.
            ASSERT_EQ(first[i], first_input[i]) << row.name << " sample " << i;
        }
        // From the third period on (after the seam's crossfade) the recording repeats.
        std::size_t differs_from_input = 0;
        // The periods before 330 are skipped because they include the crossfaded seam.
        for (std::size_t i = 3 * period; i < block; ++i)
        {
            ASSERT_EQ(first[i], first[i - period]) << row.name << " sample " << i;
            differs_from_input += std::abs(first[i] - first_input[i]) > 0.01f ? 1 : 0;
        }
        // More than half of the 182 checked samples (over 91) must differ from the live input by
        // more than 0.01, proving the output is the replay and not the input.
        EXPECT_GT(differs_from_input, (block - 3 * period) / 2) << row.name;

        // Still held in the next call: the same period goes on.
        const test_host::InputEvents none;
        const std::vector<float> second = processing.process(none);
        for (std::size_t i = 0; i < block; ++i)
        {
            // For the first 110 samples of the second block, the sample one period back lies in
            // the last 110 samples of the first block (index 402 + i).
            const float earlier = i >= period ? second[i - period] : first[block - period + i];
            ASSERT_EQ(second[i], earlier) << row.name << " sample " << i;
        }

        // Released: the dry input comes back at once.
        test_host::InputEvents off;
        row.note_off(off);
        const std::vector<float> third = processing.process(off);
        // Release is 0 ms, so the whole block after the note-off at time 0 must be the dry input
        // exactly.
        EXPECT_EQ(third, processing.input()) << row.name;
    }
}

TEST(OrrenquisteClap, ANoteRecordsFromItsOwnSampleOfTheBlock)
{
    // A 2 ms seam at 48 kHz crossfades the loop's first 96 samples; the rest of the period
    // stays as recorded.
    constexpr std::size_t seam = 96;
    struct Row
    {
        const char* name;
        std::uint32_t time;
        void (*note_on)(test_host::InputEvents&, std::uint32_t time);
    };
    const Row rows[] = {
        {"CLAP note at 50", 50,
         [](test_host::InputEvents& e, std::uint32_t t)
         { e.note(abi::CLAP_EVENT_NOTE_ON, t, key_a4, 0, 1, 1.0); }},
        {"MIDI note at 37", 37,
         [](test_host::InputEvents& e, std::uint32_t t) { e.midi(t, 0x90, key_a4, 127); }},
    };
    for (const Row& row : rows)
    {
        OrrenquisteProcessing processing;
        test_host::InputEvents on;
        instant_envelope(on);
        row.note_on(on, row.time);
        const std::vector<float> output = processing.process(on);
        const std::vector<float>& input = processing.input();
        for (std::size_t p = seam; p < period; ++p)
        {
            // For the note at 50 the last index is 50 + 330 + 109 = 489, and for the note at 37 it
            // is 476, both inside the 512-sample block.
            ASSERT_EQ(output[row.time + 3 * period + p], input[row.time + p])
                << row.name << " loop position " << p;
        }
    }
}

TEST(OrrenquisteClap, EventsOfOneTimeActThereWhicheverOrderTheHostListsThem)
{
    // Early enough for the third period of a voice started there to end inside the block.
    constexpr std::uint32_t at = 64;
    // A 2 ms seam at 48 kHz crossfades the loop's first 96 samples; the rest of the period
    // stays as recorded.
    constexpr std::size_t seam = 96;
    abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_IS_PLAYING, 0.0, 0.0, 120.0);
    // The transport event gets the same time as the note events, so the host's listing order is
    // the only difference between the two runs.
    transport.header.time = at;
    using Fill = std::function<void(test_host::InputEvents&)>;
    // The voice starts at `at`: the input until its first period has played, from then on the
    // period recorded there.
    const auto starts = [](const std::vector<float>& output, const std::vector<float>& input)
    {
        // Before at, no voice plays and the default dry level is 0 dB. From at until one period
        // later, the voice plays its first pass, which is the live input. So all 174 samples equal
        // the input.
        for (std::size_t i = 0; i < at + period; ++i)
        {
            ASSERT_EQ(output[i], input[i]) << "sample " << i;
        }
        for (std::size_t p = seam; p < period; ++p)
        {
            ASSERT_EQ(output[at + 3 * period + p], input[at + p]) << "loop position " << p;
        }
    };
    // The voice held since the block before stops at `at`: the dry input from there on.
    const auto stops = [](const std::vector<float>& output, const std::vector<float>& input)
    {
        std::size_t looped = 0;
        for (std::size_t i = 0; i < at; ++i)
        {
            looped += std::abs(output[i] - input[i]) > 0.01f ? 1 : 0;
        }
        // More than 32 of the 64 samples before the note-off must be the loop, which shows the
        // voice was really held.
        EXPECT_GT(looped, at / 2);
        for (std::size_t i = at; i < block; ++i)
        {
            ASSERT_EQ(output[i], input[i]) << "sample " << i;
        }
    };
    struct Row
    {
        const char* name;
        // Whether a note-on at 0 plays in the block before.
        bool held_before;
        Fill beside;
        Fill notes;
        std::function<void(const std::vector<float>&, const std::vector<float>&)> expect;
    };
    const Row rows[] = {
        {"a note-on beside a transport event", false,
         [&](test_host::InputEvents& e) { e.transport(transport); },
         [](test_host::InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_ON, at, key_a4, 0, 1, 1.0); },
         starts},
        {"a note-off beside a transport event", true,
         [&](test_host::InputEvents& e) { e.transport(transport); },
         [](test_host::InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_OFF, at, key_a4, 0, 1, 0.0); },
         stops},
        {"a MIDI note-off beside a transport event", true,
         [&](test_host::InputEvents& e) { e.transport(transport); },
         [](test_host::InputEvents& e) { e.midi(at, 0x80, key_a4, 0); }, stops},
        {"a note-off beside a parameter value", true,
         [](test_host::InputEvents& e)
         { e.param_value(at, ClapPluginFixture::id_hash("release_ms"), 0.0); },
         [](test_host::InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_OFF, at, key_a4, 0, 1, 0.0); },
         stops},
    };
    for (const Row& row : rows)
    {
        std::vector<std::vector<float>> outputs;
        // Each row runs twice on fresh instances, once with the note events listed before the
        // other event and once after.
        for (const bool notes_first : {true, false})
        {
            SCOPED_TRACE(std::string(row.name) +
                         (notes_first ? ", listed first" : ", listed second"));
            OrrenquisteProcessing processing;
            test_host::InputEvents before;
            instant_envelope(before);
            if (row.held_before)
            {
                // Here the note-on at time 0 starts the voice that the second block's note-off
                // ends.
                before.note(abi::CLAP_EVENT_NOTE_ON, 0, key_a4, 0, 1, 1.0);
            }
            // This block only sets the envelopes and, in the note-off rows, starts the held voice;
            // its output is not checked.
            static_cast<void>(processing.process(before));
            test_host::InputEvents events;
            (notes_first ? row.notes : row.beside)(events);
            (notes_first ? row.beside : row.notes)(events);
            outputs.push_back(processing.process(events));
            row.expect(outputs.back(), processing.input());
        }
        // Both listings must give the same block, sample for sample.
        EXPECT_EQ(outputs[0], outputs[1]) << row.name;
    }
}

// A note-off must end the voice even when it arrives in a call that produces no audio. The rows
// cover a zero-frame call, a call without main outputs, and a parameter flush outside process.
TEST(OrrenquisteClap, ANoteOffWhereNoBlockRunsStopsTheVoice)
{
    struct Row
    {
        const char* name;
        std::function<void(OrrenquisteProcessing&, const test_host::InputEvents&)> send;
    };
    const Row rows[] = {
        {"a call of no frames", [](OrrenquisteProcessing& p, const test_host::InputEvents& e)
         { p.process_without_block(e, true); }},
        {"a call without main output buffers",
         [](OrrenquisteProcessing& p, const test_host::InputEvents& e)
         { p.process_without_block(e, false); }},
        {"the parameter flush", [](OrrenquisteProcessing& p, const test_host::InputEvents& e)
         { p.fixture().params().flush(p.fixture().instance().plugin(), e.list(), nullptr); }},
    };
    for (const Row& row : rows)
    {
        OrrenquisteProcessing processing;
        test_host::InputEvents on;
        instant_envelope(on);
        on.note(abi::CLAP_EVENT_NOTE_ON, 0, key_a4, 0, 1, 1.0);
        const std::vector<float> held = processing.process(on);
        // This first checks the voice is audible, so the dry output later really shows the
        // release.
        ASSERT_NE(held, processing.input()) << row.name;

        test_host::InputEvents off;
        off.note(abi::CLAP_EVENT_NOTE_OFF, 0, key_a4, 0, 1, 0.0);
        row.send(processing, off);
        // Released at the next block's first sample: the dry input, also blocks later.
        const test_host::InputEvents none;
        // Three blocks make sure the voice neither lingers nor comes back.
        for (int call = 0; call < 3; ++call)
        {
            EXPECT_EQ(processing.process(none), processing.input()) << row.name << " call " << call;
        }
    }
}

TEST(OrrenquisteClap, ANoteVolumeExpressionScalesItsVoice)
{
    OrrenquisteProcessing processing;
    test_host::InputEvents on;
    instant_envelope(on);
    // The expression below repeats this key, channel 0 and 5, so it targets this voice.
    on.note(abi::CLAP_EVENT_NOTE_ON, 0, key_a4, 0, 5, 1.0);
    const std::vector<float> held = processing.process(on);

    test_host::InputEvents quieter;
    quieter.expression(0, abi::CLAP_NOTE_EXPRESSION_VOLUME, 0.5, key_a4, 0, 5);
    const std::vector<float> scaled = processing.process(quieter);
    // After the 5 ms volume ramp (240 samples at 48 kHz) the loop plays at half its level.
    constexpr std::size_t ramp = 240;
    constexpr float tolerance = 1e-6f; // the ramp's last step lands on the target in f32
    for (std::size_t i = ramp; i < block; ++i)
    {
        // The same loop position in the first block, within its repeating part.
        const std::size_t back = (i + 1 + period - 1) / period * period;
        const float loop_sample = held[i + block - back];
        ASSERT_NEAR(scaled[i], 0.5f * loop_sample, tolerance) << "sample " << i;
    }
}

TEST(OrrenquisteClap, StateRoundTripsThroughTheHostsStream)
{
    ClapPluginFixture source(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    const auto* plugin = source.instance().plugin();
    const auto& params = source.params();
    test_host::InputEvents changes;
    // These values differ from the defaults checked in the plug-in's own tests, so a load that
    // kept the defaults would fail the comparison.
    changes.param_value(0, ClapPluginFixture::id_hash("dry_mix"), 0.25)
        .param_value(0, ClapPluginFixture::id_hash("velocity_sensitive"), 1.0)
        .param_value(0, ClapPluginFixture::id_hash("octave_shift"), 3.0)
        .param_value(0, ClapPluginFixture::id_hash("attack_ms"), 0.5)
        .param_value(0, ClapPluginFixture::id_hash("release_ms"), 0.125)
        .param_value(0, ClapPluginFixture::id_hash("crossfade_ms"), 0.75);
    // The flush applies the changes to the source instance, which is never activated.
    params.flush(plugin, changes.list(), nullptr);

    const auto* state = source.instance().extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    ASSERT_NE(state, nullptr);
    test_host::MemoryOStream saved;
    ASSERT_TRUE(state->save(plugin, saved.stream()));

    ClapPluginFixture target(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    // The target is activated before the load, so state must load into an active instance.
    ASSERT_TRUE(target.instance().activate(sample_rate, 1, block));
    const auto* target_state =
        target.instance().extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    test_host::MemoryIStream stream(saved.bytes());
    ASSERT_TRUE(target_state->load(target.instance().plugin(), stream.stream()));

    for (const char* id : {"dry_mix", "velocity_sensitive", "octave_shift", "attack_ms",
                           "release_ms", "crossfade_ms"})
    {
        // Different starting values, so a get_value that writes nothing fails the equality.
        double expected = -1.0;
        double loaded = -2.0;
        ASSERT_TRUE(params.get_value(plugin, ClapPluginFixture::id_hash(id), &expected));
        ASSERT_TRUE(target.params().get_value(target.instance().plugin(),
                                              ClapPluginFixture::id_hash(id), &loaded));
        EXPECT_DOUBLE_EQ(loaded, expected) << id;
    }
    // Saving the loaded instance gives the same bytes.
    test_host::MemoryOStream resaved;
    ASSERT_TRUE(target_state->save(target.instance().plugin(), resaved.stream()));
    // This requires the encoding to depend only on the parameter values.
    EXPECT_EQ(resaved.bytes(), saved.bytes());
}

TEST(OrrenquisteClap, PlayingNotesNeverAllocates)
{
    OrrenquisteProcessing processing;
    test_host::InputEvents events;
    // More notes than voices, from every source, with expressions and releases in between.
    for (std::uint8_t k = 0; k < 10; ++k)
    {
        // The notes fall at 0, 20, …, 180, and each has a volume expression 5 samples later. The
        // keys run 24, 33, …, 105, all valid MIDI keys.
        const std::uint32_t time = 20u * k;
        const auto key = static_cast<std::int16_t>(24 + 9 * k);
        if (k % 3 == 0)
        {
            events.note(abi::CLAP_EVENT_NOTE_ON, time, key, 0, k, 0.9);
        }
        else if (k % 3 == 1)
        {
            events.midi(time, 0x90, static_cast<std::uint8_t>(key), 90);
        }
        else
        {
            // Note-on bytes for the second MIDI channel carried inside system-exclusive data.
            events.sysex(time, {0x91, static_cast<std::uint8_t>(key), 80});
        }
        events.expression(time + 5, abi::CLAP_NOTE_EXPRESSION_VOLUME, 0.7, key, 0, k);
    }
    // These end the first two notes, key 24 from the CLAP event and key 33 from MIDI, while the
    // others stay held.
    events.note(abi::CLAP_EVENT_NOTE_OFF, 300, 24, 0, 0, 0.0).midi(400, 0x80, 33, 0);
    std::uint64_t allocations = 0;
    // The same event list is sent in all ten blocks, so notes retrigger while voices are still
    // busy; the total over every block must stay at zero.
    for (int pass = 0; pass < 10; ++pass)
    {
        test_host::ProcessOutcome outcome;
        static_cast<void>(processing.process(events, &outcome));
        allocations += outcome.counts.allocations;
    }
    EXPECT_EQ(allocations, 0u);
}

} // namespace
} // namespace orrenquiste

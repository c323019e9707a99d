// Notes: the note-ports extension, host note, expression, MIDI and per-voice parameter events as
// the note messages a plug-in pops, and the voice ends it sends as note-end events.

#include "clap_fixture.hpp"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace clap_tests
{
namespace
{

using test_plugin::keyed;
using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;

// Checks how a plug-in built with note input offers one note port, turns host note, expression,
// MIDI, system-exclusive and per-voice parameter events into the NoteMessages its run_block pops,
// and returns the VoiceEnded messages it sends as CLAP note-end events. Each test gets an instance
// from the ClapTest fixture, activates it with sample_rate and block, fills an InputEvents list
// and calls process. It then reads the test plug-in's probe: each popped message with the number
// of the run_block call that popped it, the frames and note count of each block, and the counters.
// Parameter values and transport events split a call into sub-blocks, and message offsets count
// from their sub-block's start.
constexpr double sample_rate = 48000.0;
// Frames per process call, so 255 is the last frame that late offsets are expected to clamp to.
constexpr std::uint32_t block = 256;

// Builds a message addressed by voice_mod_id rather than by channel and key. Every field it does
// not set keeps its NoteMessage default, and that matters because expect_received compares whole
// messages with ==.
NoteMessage per_voice(NoteKind kind, std::uint32_t offset, std::uint32_t voice_mod_id, float value,
                      std::int32_t note_id = NoteMessage::no_note_id)
{
    NoteMessage message;
    message.kind = kind;
    message.sample_offset = offset;
    message.voice_mod_id = voice_mod_id;
    message.value = value;
    message.raw_note_id = note_id;
    return message;
}

// Formats every field the comparison covers into a fixed 160-byte buffer for failure output.
// snprintf truncates a longer text rather than overflowing it, and %.9g prints enough digits to
// show a float that differs only in its last bits.
std::string describe(const NoteMessage& m)
{
    char text[160];
    std::snprintf(text, sizeof(text),
                  "{kind %d, channel %u, key %u, number %u, offset %u, note id %d, voice mod id "
                  "%u, value %.9g}",
                  static_cast<int>(m.kind), m.channel, m.key, m.number, m.sample_offset,
                  m.raw_note_id, m.voice_mod_id, static_cast<double>(m.value));
    return text;
}

// One expected pop. call is the probe's run_block call number, counted from 1 across every process
// call since the last renew_probe, so a message in a call's second sub-block has call 2.
struct Received
{
    std::uint32_t call;
    NoteMessage message;
};

class NotesTest : public ClapTest
{
protected:
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in
    // functions returning void. A failed activation is reported, but the instance is still
    // returned.
    std::unique_ptr<PluginInstance> activated_with_notes()
    {
        auto instance = create_with_notes();
        EXPECT_TRUE(instance->activate(sample_rate, 1, block));
        EXPECT_TRUE(instance->start_processing());
        return instance;
    }

    // Compares what run_block popped with `expected`, naming the row on a mismatch.
    void expect_received(const std::vector<Received>& expected, const std::string& name) const
    {
        // The count is read once so the size check and the loop see the same value. The loop stops
        // at the shorter length, so a wrong count still compares the common prefix without reading
        // past either list.
        const std::uint32_t count = probe().received_count.load();
        EXPECT_EQ(count, expected.size()) << name;
        for (std::size_t i = 0; i < std::min<std::size_t>(count, expected.size()); ++i)
        {
            const test_plugin::ReceivedNote& seen = probe().received[i];
            EXPECT_EQ(seen.call, expected[i].call) << name << " message " << i;
            // EXPECT_TRUE on == is used instead of EXPECT_EQ so that the failure text is the
            // readable describe output of both messages.
            EXPECT_TRUE(seen.message == expected[i].message)
                << name << " message " << i << ": got " << describe(seen.message) << ", expected "
                << describe(expected[i].message);
        }
    }
};

TEST_F(NotesTest, NotePortsAreOfferedOnlyToHostsOfAPluginThatTakesNotes)
{
    // A plug-in without note input must not answer the note-ports extension query at all.
    auto without_notes = create();
    EXPECT_EQ(without_notes->extension<abi::clap_plugin_note_ports>(abi::CLAP_EXT_NOTE_PORTS),
              nullptr);

    auto instance = create_with_notes();
    const auto& ports = extension<abi::clap_plugin_note_ports>(*instance, abi::CLAP_EXT_NOTE_PORTS);
    const abi::clap_plugin* plugin = instance->plugin();
    EXPECT_EQ(ports.count(plugin, true), 1u);
    EXPECT_EQ(ports.count(plugin, false), 0u);

    abi::clap_note_port_info info;
    // Fills the struct with a non-zero pattern so any field or name byte the plug-in fails to
    // write shows up in the checks below.
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_TRUE(ports.get(plugin, 0, true, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.supported_dialects, abi::CLAP_NOTE_DIALECT_CLAP | abi::CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(info.preferred_dialect, abi::CLAP_NOTE_DIALECT_CLAP);
    EXPECT_STREQ(info.name, "Note Input");
    // The name is padded with zeros, not left with what the host had there.
    for (std::size_t i = std::strlen("Note Input"); i < sizeof(info.name); ++i)
    {
        ASSERT_EQ(info.name[i], '\0') << "byte " << i;
    }

    // An index past the single input port, the output direction and a null info pointer each make
    // get fail. A null plugin pointer counts no ports.
    EXPECT_FALSE(ports.get(plugin, 1, true, &info));
    EXPECT_FALSE(ports.get(plugin, 0, false, &info));
    EXPECT_FALSE(ports.get(plugin, 0, true, nullptr));
    EXPECT_EQ(ports.count(nullptr, true), 0u);
}

TEST_F(NotesTest, HostEventsBecomeTheNoteMessagesThePluginPops)
{
    const std::uint32_t gain = hash_of("gain");
    const std::uint32_t cutoff = hash_of("cutoff");
    const std::uint32_t steps = hash_of("steps");
    // MIDI velocity 100 scaled to the 0..1 range, since raw MIDI data bytes are divided by 127.
    constexpr float velocity_100 = 100.0f / 127.0f;
    struct Row
    {
        const char* name;
        std::function<void(InputEvents&)> fill;
        std::vector<Received> expected;
    };
    const Row rows[] = {
        {"a note's offset counts from its sub-block's start",
         [&](InputEvents& e)
         {
             // The gain values at 0 and 128 split the call into [0, 128) and [128, 256). The note
             // at 130 lands in call 2 at offset 130 - 128 = 2. The note-on at 10 takes the default
             // channel 0, no note id and velocity 1.
             e.param_value(0, gain, 0.5)
                 .note(abi::CLAP_EVENT_NOTE_ON, 10, 60)
                 .param_value(128, gain, 0.25)
                 .note(abi::CLAP_EVENT_NOTE_ON, 130, 64, 2, 11, 0.75);
         },
         {{1, keyed(NoteKind::KeyOn, 0, 60, 10, 1.0f)},
          {2, keyed(NoteKind::KeyOn, 2, 64, 2, 0.75f, 11)}}},
        {"a note timed before its sub-block lands on the call's last frame",
         [&](InputEvents& e)
         {
             // The note at 100 is listed after the value at 128, so it belongs to the second
             // sub-block. It is expected there with offset 255, the call's last frame.
             e.param_value(0, gain, 0.5)
                 .param_value(128, gain, 0.25)
                 .note(abi::CLAP_EVENT_NOTE_ON, 100, 64);
         },
         {{2, keyed(NoteKind::KeyOn, 0, 64, 255, 1.0f)}}},
        {"note off and choke; a note end from the host is not a message",
         [&](InputEvents& e)
         {
             // The choke is expected with value 0 even though the host gave 0.9. The note end at 7
             // produces no message, so only two pops are expected.
             e.note(abi::CLAP_EVENT_NOTE_OFF, 5, 60, 1, 4, 0.5)
                 .note(abi::CLAP_EVENT_NOTE_CHOKE, 6, 61, 15, 8, 0.9)
                 .note(abi::CLAP_EVENT_NOTE_END, 7, 62);
         },
         {{1, keyed(NoteKind::KeyOff, 1, 60, 5, 0.5f, 4)},
          {1, keyed(NoteKind::KeyChoke, 15, 61, 6, 0.0f, 8)}}},
        {"every expression id; pan moves to -1..1; unknown ids are dropped",
         [&](InputEvents& e)
         {
             // Expressions default to key 60 and channel 0 unless given. Pan values map v to 2v -
             // 1, so 0.5 becomes 0 and 1 stays 1. The last event uses an id with no mapping and
             // yields nothing, which leaves eight messages.
             e.expression(1, abi::CLAP_NOTE_EXPRESSION_VOLUME, 0.3, 60, 0, 3)
                 .expression(2, abi::CLAP_NOTE_EXPRESSION_PAN, 0.5)
                 .expression(3, abi::CLAP_NOTE_EXPRESSION_PAN, 1.0)
                 .expression(4, abi::CLAP_NOTE_EXPRESSION_TUNING, -2.5)
                 .expression(5, abi::CLAP_NOTE_EXPRESSION_VIBRATO, 0.2)
                 .expression(6, abi::CLAP_NOTE_EXPRESSION_EXPRESSION, 0.4)
                 .expression(7, abi::CLAP_NOTE_EXPRESSION_BRIGHTNESS, 0.6)
                 .expression(8, abi::CLAP_NOTE_EXPRESSION_PRESSURE, 0.8, 70, 9)
                 .expression(9, 7, 0.5);
         },
         {{1, keyed(NoteKind::KeyVolume, 0, 60, 1, 0.3f, 3)},
          {1, keyed(NoteKind::KeyPan, 0, 60, 2, 0.0f)},
          {1, keyed(NoteKind::KeyPan, 0, 60, 3, 1.0f)},
          {1, keyed(NoteKind::KeyTuning, 0, 60, 4, -2.5f)},
          {1, keyed(NoteKind::KeyVibrato, 0, 60, 5, 0.2f)},
          {1, keyed(NoteKind::KeyExpression, 0, 60, 6, 0.4f)},
          {1, keyed(NoteKind::KeyBrightness, 0, 60, 7, 0.6f)},
          {1, keyed(NoteKind::KeyPressure, 9, 70, 8, 0.8f)}}},
        {"raw MIDI keeps key on, key off and key pressure only",
         [&](InputEvents& e)
         {
             // Status bytes carry type and channel. 0x90 with velocity 100 is a key-on. 0x93 with
             // velocity 0 becomes a key-off on channel 3 with value 0. 0x85 is a key-off with
             // velocity 64/127. 0xA1 is key pressure of 32/127. Control change, channel pressure,
             // pitch bend, program change and system messages are all dropped.
             e.midi(10, 0xB0, 0x07, 0x64)
                 .midi(12, 0x90, 0x3C, 0x64)
                 .midi(13, 0x93, 0x40, 0x00)
                 .midi(14, 0x85, 0x3C, 0x40)
                 .midi(15, 0xA1, 0x3C, 0x20)
                 .midi(16, 0xD0, 0x40, 0x00)
                 .midi(17, 0xE0, 0x00, 0x40)
                 .midi(18, 0xC5, 0x07, 0x00)
                 .midi(19, 0xF0, 0x7E, 0x7F);
         },
         {{1, keyed(NoteKind::KeyOn, 0, 60, 12, velocity_100)},
          {1, keyed(NoteKind::KeyOff, 3, 64, 13, 0.0f)},
          {1, keyed(NoteKind::KeyOff, 5, 60, 14, 64.0f / 127.0f)},
          {1, keyed(NoteKind::KeyPressure, 1, 60, 15, 32.0f / 127.0f)}}},
        {"system-exclusive bytes keep whatever decodes",
         [&](InputEvents& e)
         {
             // The bytes of a system-exclusive event are decoded as MIDI. Unlike raw MIDI, this
             // path keeps the control change: controller 7 with value 100/127 and key 0. The
             // framed 0xF0 ... 0xF7 message and the empty one yield nothing.
             e.sysex(20, {0x90, 0x3C, 0x64})
                 .sysex(21, {0xB0, 0x07, 0x64})
                 .sysex(22, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
                 .sysex(23, {});
         },
         {{1, keyed(NoteKind::KeyOn, 0, 60, 20, velocity_100)},
          {1,
           [&]
           {
               NoteMessage cc = keyed(NoteKind::ControlChange, 0, 0, 21, velocity_100);
               cc.number = 7;
               return cc;
           }()}}},
        {"other spaces, short records, MIDI 2.0 and unknown types are ignored",
         [&](InputEvents& e)
         {
             // Header fields are, in order, size, time, space id, type and flags. This note-on
             // sits in space 7, not the core space, so it must be ignored.
             abi::clap_event_note foreign{};
             foreign.header = {sizeof(foreign), 1, 7, abi::CLAP_EVENT_NOTE_ON, 0};
             foreign.key = 60;
             foreign.velocity = 1.0;
             abi::clap_event_midi2 midi2{};
             midi2.header = {sizeof(midi2), 3, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_MIDI2,
                             0};
             midi2.data[0] = 0x40903C00;
             // raw adds records that are each expected to be too short for their type, or of an
             // unknown type. With the foreign note and the MIDI 2.0 event, the row expects no
             // pops.
             e.add(foreign.header)
                 .raw(2, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_NOTE_ON)
                 .add(midi2.header)
                 .raw(4, abi::CLAP_CORE_EVENT_SPACE_ID, 13)
                 .raw(5, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_MIDI_SYSEX);
         },
         {}},
        {"modulation of one voice of a voice-modulated parameter, normalised by its steps",
         [&](InputEvents& e)
         {
             // param_mod arguments are time, parameter, amount and note id. Only cutoff and steps
             // are voice-modulated, with voice mod ids 7 and 9. The steps amount 5.0 is expected
             // as 0.5. Gain gets no message, and the cutoff modulation with note id -1 applies to
             // all voices, so it produces no message either.
             e.param_mod(10, cutoff, 0.25, 5)
                 .param_mod(20, steps, 5.0, 2)
                 .param_mod(30, gain, 0.1, 3)
                 .param_mod(40, cutoff, 0.1, -1);
         },
         {{1, per_voice(NoteKind::VoiceModulation, 10, 7, 0.25f, 5)},
          {1, per_voice(NoteKind::VoiceModulation, 20, 9, 0.5f, 2)}}},
        {"values of voice-modulated parameters, normalised by their steps",
         [&](InputEvents& e)
         { e.param_value(0, cutoff, 0.5).param_value(0, steps, 4.0).param_value(0, gain, 0.5); },
         {{1, per_voice(NoteKind::VoiceAutomation, 0, 7, 0.5f)},
          {1, per_voice(NoteKind::VoiceAutomation, 0, 9, 0.4f)}}},
    };
    for (const Row& row : rows)
    {
        // Resets the probe before the row's instance exists, so its counters and received list
        // hold this row only.
        renew_probe();
        auto instance = activated_with_notes();
        auto buffers = stereo_buffers(block);
        InputEvents events;
        row.fill(events);
        EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        expect_received(row.expected, row.name);
    }
}

TEST_F(NotesTest, NoteEventsNeverEndASubBlock)
{
    auto instance = activated_with_notes();
    auto buffers = stereo_buffers(block);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.5)
        .note(abi::CLAP_EVENT_NOTE_ON, 10, 60)
        .expression(20, abi::CLAP_NOTE_EXPRESSION_VOLUME, 0.5)
        .midi(30, 0x90, 0x3C, 0x64)
        .sysex(40, {0x90, 0x3C, 0x64})
        .param_mod(50, hash_of("cutoff"), 0.1, 3)
        .note(abi::CLAP_EVENT_NOTE_OFF, 60, 60);
    EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(probe().run_block_calls.load(), 1u);
    EXPECT_EQ(probe().blocks[0].samples, block);
    EXPECT_EQ(probe().blocks[0].notes, 6u);
}

TEST_F(NotesTest, PerVoiceModulationLeavesTheParametersOwnOffsetAlone)
{
    auto instance = activated_with_notes();
    auto buffers = stereo_buffers(block);
    const double before = clap_value(*instance, "cutoff");
    InputEvents one_voice;
    // Note id 5 targets one voice, so the parameter's own value must stay as it was.
    one_voice.param_mod(0, hash_of("cutoff"), 0.25, 5);
    ASSERT_NE(instance->process(*buffers, &one_voice, nullptr).status, abi::CLAP_PROCESS_ERROR);
    EXPECT_DOUBLE_EQ(clap_value(*instance, "cutoff"), before);

    InputEvents all_voices;
    // Note id -1 applies to every voice, and the amount is added to the parameter's value the host
    // sees.
    all_voices.param_mod(0, hash_of("cutoff"), 0.25, -1);
    ASSERT_NE(instance->process(*buffers, &all_voices, nullptr).status, abi::CLAP_PROCESS_ERROR);
    EXPECT_NEAR(clap_value(*instance, "cutoff"), before + 0.25, 1e-6);
}

TEST_F(NotesTest, MessagesThePluginDidNotPopAreDroppedBeforeTheNextSubBlock)
{
    auto instance = activated_with_notes();
    // The plug-in pops at most one message per run_block. The note at 20 is never popped in the
    // first sub-block and must not reappear in the second, where only the note at 130 (offset 2)
    // is expected.
    probe().pop_limit = 1;
    auto buffers = stereo_buffers(block);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.5)
        .note(abi::CLAP_EVENT_NOTE_ON, 10, 60)
        .note(abi::CLAP_EVENT_NOTE_ON, 20, 61)
        .param_value(128, hash_of("gain"), 0.25)
        .note(abi::CLAP_EVENT_NOTE_ON, 130, 62);
    EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    expect_received(
        {{1, keyed(NoteKind::KeyOn, 0, 60, 10, 1.0f)}, {2, keyed(NoteKind::KeyOn, 0, 62, 2, 1.0f)}},
        "one pop per sub-block");
}

// A transport event at `time` (it ends a sub-block there in every build).
abi::clap_event_transport transport_at(std::uint32_t time)
{
    // A playing transport. Only its time is changed.
    abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_IS_PLAYING, 0.0, 0.0, 120.0);
    transport.header.time = time;
    return transport;
}

TEST_F(NotesTest, EventsOfOneTimeActThereWhicheverOrderTheHostListsThem)
{
    const std::uint32_t gain = hash_of("gain");
    const std::uint32_t cutoff = hash_of("cutoff");
    const abi::clap_event_transport transport = transport_at(100);
    struct Row
    {
        const char* name;
        // Chooses create_with_notes when true and create(false) otherwise. The non-splitting rows
        // also use a cutoff value, not a note, as the filler at 50.
        bool splitting_build;
        // The events at 100 beside which the notes come.
        std::function<void(InputEvents&)> beside;
        std::function<void(InputEvents&)> notes;
        std::vector<NoteMessage> expected;
    };
    const Row rows[] = {
        {"a note-on beside a transport event",
         true,
         [&](InputEvents& e) { e.transport(transport); },
         [](InputEvents& e) { e.note(abi::CLAP_EVENT_NOTE_ON, 100, 60, 0, 1, 0.5); },
         {keyed(NoteKind::KeyOn, 0, 60, 0, 0.5f, 1)}},
        {"a note-off and a choke beside a transport event",
         true,
         [&](InputEvents& e) { e.transport(transport); },
         [](InputEvents& e) {
             e.note(abi::CLAP_EVENT_NOTE_OFF, 100, 60, 0, 1, 0.0)
                 .note(abi::CLAP_EVENT_NOTE_CHOKE, 100, 61);
         },
         {keyed(NoteKind::KeyOff, 0, 60, 0, 0.0f, 1), keyed(NoteKind::KeyChoke, 0, 61, 0, 0.0f)}},
        {"MIDI and an expression beside a transport event",
         true,
         [&](InputEvents& e) { e.transport(transport); },
         [](InputEvents& e)
         {
             e.midi(100, 0x80, 0x3C, 0x00)
                 .expression(100, abi::CLAP_NOTE_EXPRESSION_TUNING, 1.5)
                 .midi(100, 0x90, 0x3E, 0x7F);
         },
         {keyed(NoteKind::KeyOff, 0, 60, 0, 0.0f), keyed(NoteKind::KeyTuning, 0, 60, 0, 1.5f),
          keyed(NoteKind::KeyOn, 0, 62, 0, 1.0f)}},
        {"one voice's modulation beside a transport event",
         true,
         [&](InputEvents& e) { e.transport(transport); },
         [&](InputEvents& e) { e.param_mod(100, cutoff, 0.25, 5); },
         {per_voice(NoteKind::VoiceModulation, 0, 7, 0.25f, 5)}},
        {"a note-on and a note-off beside a parameter value",
         true,
         [&](InputEvents& e) { e.param_value(100, gain, 0.75); },
         [](InputEvents& e)
         { e.note(abi::CLAP_EVENT_NOTE_ON, 100, 60).note(abi::CLAP_EVENT_NOTE_OFF, 100, 59); },
         {keyed(NoteKind::KeyOn, 0, 60, 0, 1.0f), keyed(NoteKind::KeyOff, 0, 59, 0, 1.0f)}},
        {"a voice-modulated value beside a transport event, in a build that does not split",
         false,
         [&](InputEvents& e) { e.transport(transport); },
         [&](InputEvents& e) { e.param_value(100, cutoff, 0.5); },
         {per_voice(NoteKind::VoiceAutomation, 0, 7, 0.5f)}},
    };
    for (const Row& row : rows)
    {
        // Each row runs twice, with the row's own events listed before and then after the events
        // at 100. The expected pops are the same both ways.
        for (const bool notes_first : {true, false})
        {
            const std::string name =
                std::string(row.name) + (notes_first ? ", listed first" : ", listed second");
            renew_probe();
            auto instance = row.splitting_build ? create_with_notes() : create(false);
            ASSERT_TRUE(instance->activate(sample_rate, 1, block));
            ASSERT_TRUE(instance->start_processing());
            auto buffers = stereo_buffers(block);
            // The event at 0 comes first in the list (the first event never ends a sub-block);
            // a message at 50 stays in the first sub-block; the value at 200 makes the sub-block
            // from 100 one in the middle where it splits.
            InputEvents events;
            events.param_value(0, gain, 0.5);
            std::vector<Received> expected;
            // The filler at 50 must be something the build turns into a message at offset 50 in
            // call 1. The non-splitting build gets a voice-modulated value in place of a note.
            if (row.splitting_build)
            {
                events.note(abi::CLAP_EVENT_NOTE_ON, 50, 40);
                expected.push_back({1, keyed(NoteKind::KeyOn, 0, 40, 50, 1.0f)});
            }
            else
            {
                events.param_value(50, cutoff, 0.25);
                expected.push_back({1, per_voice(NoteKind::VoiceAutomation, 50, 7, 0.25f)});
            }
            (notes_first ? row.notes : row.beside)(events);
            (notes_first ? row.beside : row.notes)(events);
            events.param_value(200, gain, 0.25);
            EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
                      abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
                << name;
            // [0, 100) then [100, ...): the messages at 100 in the second, at its start.
            ASSERT_GE(probe().run_block_calls.load(), 2u) << name;
            // The first sub-block must end exactly at the events at 100, whichever order they were
            // listed in.
            EXPECT_EQ(probe().blocks[0].samples, 100u) << name;
            // Every message of the row is expected in call 2 at offset 0, after the filler from
            // call 1.
            for (const NoteMessage& message : row.expected)
            {
                expected.push_back({2, message});
            }
            expect_received(expected, name);
        }
    }
}

TEST_F(NotesTest, NotesWhereNoBlockRunsReachTheNextBlockAtItsStart)
{
    const std::uint32_t cutoff = hash_of("cutoff");
    const std::uint32_t gain = hash_of("gain");
    // The messages of `notes` as the next block gets them.
    const std::vector<NoteMessage> held = {keyed(NoteKind::KeyOff, 0, 60, 0, 0.0f, 1),
                                           keyed(NoteKind::KeyOn, 0, 62, 0, 1.0f),
                                           per_voice(NoteKind::VoiceModulation, 0, 7, 0.25f, 5),
                                           per_voice(NoteKind::VoiceAutomation, 0, 7, 0.5f)};
    // Lists a note-off, a MIDI note-on for key 62, one voice's cutoff modulation and a cutoff
    // value, one frame apart from time.
    const auto notes = [&](InputEvents& e, std::uint32_t time)
    {
        e.note(abi::CLAP_EVENT_NOTE_OFF, time, 60, 0, 1, 0.0)
            .midi(time + 1, 0x90, 0x3E, 0x7F)
            .param_mod(time + 2, cutoff, 0.25, 5)
            .param_value(time + 3, cutoff, 0.5);
    };
    // Ways a host gives notes without a block to run; each answers false when it failed.
    using Way = std::function<bool(PluginInstance&)>;
    const Way no_frames = [&](PluginInstance& instance)
    {
        // A buffer set with zero frames, so process runs no block.
        AudioBuffers buffers({2, 2}, {2, 2, 2}, 0);
        InputEvents events;
        notes(events, 0);
        return instance.process(buffers, &events, nullptr).status != abi::CLAP_PROCESS_ERROR;
    };
    const Way no_main_output = [&](PluginInstance& instance)
    {
        auto buffers = stereo_buffers(block);
        // Removing the channels of the first output means no block runs, though the list still has
        // sub-block splits.
        buffers->remove_output_channels(0);
        // Split in three by the values at 0, 50 and 150: every sub-block's notes wait.
        InputEvents events;
        events.param_value(0, gain, 0.5);
        notes(events, 40);
        events.param_value(50, gain, 0.6).param_value(150, gain, 0.7);
        return instance.process(*buffers, &events, nullptr).status != abi::CLAP_PROCESS_ERROR;
    };
    const Way flush = [&](PluginInstance& instance)
    {
        InputEvents events;
        notes(events, 0);
        events.param_value(0, gain, 0.75);
        // A flush applies the parameter values directly, and the gain check is how this way
        // reports success. The note events in the same list are held back for the next block.
        extension<abi::clap_plugin_params>(instance, abi::CLAP_EXT_PARAMS)
            .flush(instance.plugin(), events.list(), nullptr);
        // The values take effect at once.
        return clap_value(instance, "gain") == 0.75;
    };
    struct Row
    {
        const char* name;
        std::vector<Way> ways;
        // Whether the next call has an event list (with a note-on at 5).
        bool next_has_events;
        // What the host does before the next call, if anything: each way it resets the plug-in.
        std::function<void(PluginInstance&)> reset;
        std::vector<Received> expected;
    };
    // Stops processing and deactivates before activating again, because activate is expected to
    // succeed only on a deactivated instance.
    const auto reactivate = [&](PluginInstance& instance)
    {
        instance.stop_processing();
        instance.deactivate();
        ASSERT_TRUE(instance.activate(sample_rate, 1, block));
        ASSERT_TRUE(instance.start_processing());
    };
    const auto reset = [&](PluginInstance& instance)
    {
        // Runs reset through count_on_audio_thread and ignores the counts it returns.
        static_cast<void>(
            test_host::count_on_audio_thread([&] { instance.plugin()->reset(instance.plugin()); }));
    };
    const auto restart_processing = [&](PluginInstance& instance)
    {
        instance.stop_processing();
        ASSERT_TRUE(instance.start_processing());
    };
    const auto load_state = [&](PluginInstance& instance)
    { ASSERT_TRUE(load(instance, save(instance))); };
    const Received next_note = {1, keyed(NoteKind::KeyOn, 0, 70, 5, 1.0f)};
    // Expects the held messages once per way that was used, all in call 1, then the next call's
    // note-on at offset 5 when that call has an event list.
    const auto first_block = [&](std::size_t times, bool with_next)
    {
        std::vector<Received> expected;
        for (std::size_t i = 0; i < times; ++i)
        {
            for (const NoteMessage& message : held)
            {
                expected.push_back({1, message});
            }
        }
        if (with_next)
        {
            expected.push_back(next_note);
        }
        return expected;
    };
    const Row rows[] = {
        {"a call of no frames", {no_frames}, true, nullptr, first_block(1, true)},
        {"a call without main output buffers",
         {no_main_output},
         true,
         nullptr,
         first_block(1, true)},
        {"the parameter flush", {flush}, true, nullptr, first_block(1, true)},
        {"the flush, then a call of no frames",
         {flush, no_frames},
         true,
         nullptr,
         first_block(2, true)},
        {"a next call without an event list", {no_frames}, false, nullptr, first_block(1, false)},
        {"a new activation forgets them", {no_frames, flush}, true, reactivate, {next_note}},
        {"a reset forgets them", {no_frames, flush}, true, reset, {next_note}},
        {"a new start of processing forgets them",
         {no_frames, flush},
         true,
         restart_processing,
         {next_note}},
        {"a state load forgets them", {no_frames, flush}, true, load_state, {next_note}},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated_with_notes();
        for (const Way& way : row.ways)
        {
            EXPECT_TRUE(way(*instance)) << row.name;
        }
        // None of the ways may run a block, so the next call's first sub-block is call 1.
        EXPECT_EQ(probe().run_block_calls.load(), 0u) << row.name;
        if (row.reset)
        {
            row.reset(*instance);
        }
        auto buffers = stereo_buffers(block);
        InputEvents events;
        events.note(abi::CLAP_EVENT_NOTE_ON, 5, 70);
        EXPECT_EQ(
            instance->process(*buffers, row.next_has_events ? &events : nullptr, nullptr).status,
            abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        expect_received(row.expected, row.name);
    }
}

TEST_F(NotesTest, AFailedBlockDropsTheNotesHeldForItsLaterSubBlocks)
{
    auto instance = activated_with_notes();
    // The first run_block call fails. The note-offs at 100 were held for the sub-block after the
    // transport event, which never runs.
    probe().fail_on_call = 1;
    auto buffers = stereo_buffers(block);
    InputEvents failing;
    failing.param_value(0, hash_of("gain"), 0.5)
        .note(abi::CLAP_EVENT_NOTE_OFF, 100, 60)
        .transport(transport_at(100))
        .note(abi::CLAP_EVENT_NOTE_OFF, 100, 61);
    EXPECT_EQ(instance->process(*buffers, &failing, nullptr).status, abi::CLAP_PROCESS_ERROR);
    // Neither note-off at 100 acts, whichever side of the transport event it was listed on.
    InputEvents next;
    next.note(abi::CLAP_EVENT_NOTE_ON, 5, 70);
    EXPECT_EQ(instance->process(*buffers, &next, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // The failed call used run_block call 1, so the next call's block is call 2. Only its own
    // note-on arrives, and the dropped note-offs do not.
    expect_received({{2, keyed(NoteKind::KeyOn, 0, 70, 5, 1.0f)}}, "after a failed block");
}

TEST_F(NotesTest, VoiceEndsBecomeNoteEndEventsAfterTheirSubBlock)
{
    struct Expected
    {
        std::uint32_t time;
        std::int32_t note_id;
        std::int16_t channel;
        std::int16_t key;
    };
    struct Row
    {
        const char* name;
        std::vector<NoteMessage> sent;
        std::vector<Expected> expected;
    };
    // The expected time is the sub-block start plus the message offset. 10 in the sub-block from
    // 64 gives 74. A message with no note id gives -1, and offset 1000 is clamped to 255.
    const Row rows[] = {
        {"at 10 in the sub-block from 64",
         {keyed(NoteKind::VoiceEnded, 1, 60, 10, 0.0f, 42)},
         {{74, 42, 1, 60}}},
        {"without a note id", {keyed(NoteKind::VoiceEnded, 15, 127, 0, 0.0f)}, {{64, -1, 15, 127}}},
        {"past the call's end lands on its last frame",
         {keyed(NoteKind::VoiceEnded, 0, 60, 1000, 0.0f, 1)},
         {{255, 1, 0, 60}}},
        {"other kinds are dropped, the ends keep their order",
         {keyed(NoteKind::KeyOn, 0, 60, 1, 1.0f), keyed(NoteKind::VoiceEnded, 0, 61, 2, 0.0f, 7),
          keyed(NoteKind::KeyOff, 0, 60, 3, 0.0f), per_voice(NoteKind::VoiceModulation, 4, 7, 0.5f),
          keyed(NoteKind::VoiceEnded, 0, 62, 5, 0.0f, 8)},
         {{66, 7, 0, 61}, {69, 8, 0, 62}}},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated_with_notes();
        for (std::size_t i = 0; i < row.sent.size(); ++i)
        {
            probe().notes_to_send[i] = row.sent[i];
        }
        probe().notes_to_send_count = static_cast<std::uint32_t>(row.sent.size());
        // The messages are sent on run_block call 2, the sub-block from 64 made by the gain value
        // there.
        probe().send_on_call = 2;
        auto buffers = stereo_buffers(block);
        InputEvents events;
        events.param_value(0, hash_of("gain"), 0.5).param_value(64, hash_of("gain"), 0.25);
        OutputEvents out;
        EXPECT_EQ(instance->process(*buffers, &events, &out).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        ASSERT_EQ(out.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const auto& event = out.as<abi::clap_event_note>(i);
            // Each note-end must have the full note event size, the core space, no flags, port 0
            // and velocity 0.
            EXPECT_EQ(event.header.size, 40u) << row.name;
            EXPECT_EQ(event.header.time, row.expected[i].time) << row.name;
            EXPECT_EQ(event.header.space_id, abi::CLAP_CORE_EVENT_SPACE_ID) << row.name;
            EXPECT_EQ(event.header.type, abi::CLAP_EVENT_NOTE_END) << row.name;
            EXPECT_EQ(event.header.flags, 0u) << row.name;
            EXPECT_EQ(event.note_id, row.expected[i].note_id) << row.name;
            EXPECT_EQ(event.port_index, 0) << row.name;
            EXPECT_EQ(event.channel, row.expected[i].channel) << row.name;
            EXPECT_EQ(event.key, row.expected[i].key) << row.name;
            EXPECT_EQ(event.velocity, 0.0) << row.name;
        }
    }
}

TEST_F(NotesTest, WithoutNoteInputNothingPassesEitherWay)
{
    auto instance = create();
    ASSERT_TRUE(instance->activate(sample_rate, 1, block));
    ASSERT_TRUE(instance->start_processing());
    // A voice end is queued for the first block, and the checks below expect it not to reach the
    // output list.
    probe().notes_to_send[0] = keyed(NoteKind::VoiceEnded, 0, 60, 10, 0.0f, 42);
    probe().notes_to_send_count = 1;
    probe().send_on_call = 1;
    const double cutoff_before = clap_value(*instance, "cutoff");
    auto buffers = stereo_buffers(block);
    InputEvents events;
    events.note(abi::CLAP_EVENT_NOTE_ON, 0, 60)
        .expression(1, abi::CLAP_NOTE_EXPRESSION_VOLUME, 0.5)
        .midi(2, 0x90, 0x3C, 0x64)
        .sysex(3, {0x90, 0x3C, 0x64})
        .sysex(4, {0x90, 0x3C, 0x64}, true)
        .param_mod(5, hash_of("cutoff"), 0.25, 3);
    OutputEvents out;
    EXPECT_EQ(instance->process(*buffers, &events, &out).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // Nothing is popped and nothing is sent when the plug-in has no note input.
    EXPECT_EQ(probe().received_count.load(), 0u);
    EXPECT_EQ(out.size(), 0u);
    // Modulation of one voice moves the parameter itself.
    EXPECT_NEAR(clap_value(*instance, "cutoff"), cutoff_before + 0.25, 1e-6);
}

TEST_F(NotesTest, BrokenHostDataEndsTheCallWithAnError)
{
    auto instance = activated_with_notes();
    auto buffers = stereo_buffers(block);

    InputEvents null_sysex;
    // The true flag gives a sysex event with a null buffer, which ends the call with
    // CLAP_PROCESS_ERROR.
    null_sysex.sysex(0, {0x90, 0x3C, 0x64}, true);
    EXPECT_EQ(instance->process(*buffers, &null_sysex, nullptr).status, abi::CLAP_PROCESS_ERROR);

    // A voice end with nowhere to go.
    probe().notes_to_send[0] = keyed(NoteKind::VoiceEnded, 0, 60, 0, 0.0f);
    probe().notes_to_send_count = 1;
    // Sends on the next run_block call, whatever calls have run before.
    probe().send_on_call = probe().run_block_calls.load() + 1;
    const InputEvents events;
    OutputEvents no_push;
    // An output list without try_push cannot take the voice end, so the call fails.
    no_push.remove_try_push();
    EXPECT_EQ(instance->process(*buffers, &events, &no_push).status, abi::CLAP_PROCESS_ERROR);
    // With nothing to send, the list is not touched.
    EXPECT_EQ(instance->process(*buffers, &events, &no_push).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);

    // Still usable afterwards.
    InputEvents note;
    note.note(abi::CLAP_EVENT_NOTE_ON, 3, 60);
    // Clears the probe's note records so the count below covers only this call's note-on.
    probe().clear_notes();
    EXPECT_EQ(instance->process(*buffers, &note, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(probe().received_count.load(), 1u);
}

TEST_F(NotesTest, NotePathsNeitherAllocateNorLockBeyondThePluginMutex)
{
    auto instance = activated_with_notes();
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        // Four voice ends at offsets 0 to 3, sent each pass and expected back as four output
        // events.
        probe().notes_to_send[i] = keyed(NoteKind::VoiceEnded, 0, 60, i, 0.0f, 1);
    }
    probe().notes_to_send_count = 4;
    auto buffers = stereo_buffers(block);
    InputEvents events;
    // The gain value at 128 splits each full call into two sub-blocks, so twenty passes run forty
    // blocks.
    events.param_value(0, hash_of("cutoff"), 0.5)
        .note(abi::CLAP_EVENT_NOTE_ON, 10, 60, 0, 1, 0.5)
        .expression(20, abi::CLAP_NOTE_EXPRESSION_PAN, 0.25, 60, 0, 1)
        .midi(30, 0x90, 0x3C, 0x64)
        .midi(31, 0xB0, 0x07, 0x64)
        .sysex(40, {0x80, 0x3C, 0x00})
        .param_mod(50, hash_of("cutoff"), 0.1, 1)
        .note(abi::CLAP_EVENT_NOTE_ON, 128, 61)
        .param_value(128, hash_of("gain"), 0.25)
        .note(abi::CLAP_EVENT_NOTE_OFF, 140, 60, 0, 1, 0.0);
    // Calls in which no block runs: their notes are held back for the next block.
    AudioBuffers no_frames({2, 2}, {2, 2, 2}, 0);
    auto without_main_output = stereo_buffers(block);
    without_main_output->remove_output_channels(0);
    OutputEvents out;
    // Main-thread work posted from here must be queued: this is not the host's main thread.
    host.set_main_thread(std::thread::id());
    // Runs once before counting starts, so its counts are not part of the totals.
    params.flush(instance->plugin(), nullptr, nullptr);

    std::uint64_t allocations = 0;
    std::uint64_t locks = 0;
    std::uint32_t run_blocks = 0;
    for (int pass = 0; pass < 20; ++pass)
    {
        out.clear();
        // The two calls below run no block, so the full call's sub-blocks are the next two
        // run_block calls. +2 makes the voice ends go out in the second sub-block, the one from
        // 128.
        probe().send_on_call = probe().run_block_calls.load() + 2;
        const std::uint32_t before = probe().run_block_calls.load();
        for (AudioBuffers* audio : {&no_frames, without_main_output.get()})
        {
            // Each call that runs no block holds the list's notes for the full call that follows,
            // so held messages pile up without allocating.
            const auto held = instance->process(*audio, &events, &out);
            EXPECT_EQ(held.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
            allocations += held.counts.allocations;
            locks += held.counts.mutex_locks;
        }
        const auto outcome = instance->process(*buffers, &events, &out);
        EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        EXPECT_EQ(out.size(), 4u);
        allocations += outcome.counts.allocations;
        locks += outcome.counts.mutex_locks;
        run_blocks += probe().run_block_calls.load() - before;
        // The flush reads the same list and writes to out, counted as if on the audio thread.
        const auto flush_counts = test_host::count_on_audio_thread(
            [&] { params.flush(instance->plugin(), events.list(), out.list()); });
        allocations += flush_counts.allocations;
        locks += flush_counts.mutex_locks;
    }
    EXPECT_EQ(run_blocks, 20u * 2u);
    EXPECT_EQ(allocations, 0u);
    if (test_host::counts_malloc_and_locks())
    {
        // The counting build is expected to show one mutex lock per block run and none anywhere
        // else.
        EXPECT_EQ(locks, run_blocks);
    }
}

} // namespace
} // namespace clap_tests

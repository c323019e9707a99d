/*
 * Drives note input through the wrapper's audio processor and checks what the test plug-in
 * receives. The helpers below build host events, which reach process() through an EventList on a
 * StereoBlock's process data. The test plug-in's Probe records each NoteMessage it popped,
 * together with the sub-block call it arrived in. The cases check the event bus and
 * note-expression descriptions, the translation of each event kind and expression value, the
 * sorting and clamping of offsets, the memory of recent note ids, splits at parameter points,
 * notes held back when no block runs, and the absence of allocation on the audio thread.
 * Table-driven tests take a fresh probe and a new instance for each row.
 */
#include "vst3_fixture.hpp"

#include "tests/host/clap/allocation_counter.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vorn::midi
{

// Readable failure messages.
void PrintTo(const NoteMessage& message, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(message.kind) << ", channel "
         << static_cast<int>(message.channel) << ", key " << static_cast<int>(message.key)
         << ", offset " << message.sample_offset << ", value " << message.value << ", note id "
         << message.raw_note_id << "}";
}

} // namespace vorn::midi

namespace vst3_tests
{
namespace
{

using test_plugin::keyed;
using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;

// The event is value-initialized, so every field a helper does not set stays zero; each other
// helper starts from here.
abi::Event event_at(abi::int32 offset, abi::uint16 type)
{
    abi::Event event{};
    event.sampleOffset = offset;
    event.type = type;
    return event;
}

abi::Event note_on(abi::int32 offset, abi::int16 channel, abi::int16 pitch, float velocity,
                   abi::int32 note_id)
{
    abi::Event event = event_at(offset, abi::kNoteOnEvent);
    // Aggregate order is channel, pitch, tuning, velocity, length, note id; tuning and length stay
    // zero.
    event.noteOn = abi::NoteOnEvent{channel, pitch, 0.0f, velocity, 0, note_id};
    return event;
}

abi::Event note_off(abi::int32 offset, abi::int16 channel, abi::int16 pitch, float velocity,
                    abi::int32 note_id)
{
    abi::Event event = event_at(offset, abi::kNoteOffEvent);
    // Aggregate order is channel, pitch, velocity, note id, tuning; tuning stays zero.
    event.noteOff = abi::NoteOffEvent{channel, pitch, velocity, note_id, 0.0f};
    return event;
}

abi::Event poly_pressure(abi::int32 offset, abi::int16 channel, abi::int16 pitch, float pressure,
                         abi::int32 note_id)
{
    abi::Event event = event_at(offset, abi::kPolyPressureEvent);
    event.polyPressure = abi::PolyPressureEvent{channel, pitch, pressure, note_id};
    return event;
}

abi::Event expression(abi::int32 offset, abi::NoteExpressionTypeID type, abi::int32 note_id,
                      double value)
{
    abi::Event event = event_at(offset, abi::kNoteExpressionValueEvent);
    event.noteExpressionValue = abi::NoteExpressionValueEvent{type, note_id, value};
    return event;
}

abi::Event data_event(abi::int32 offset, abi::uint32 type, const std::uint8_t* bytes,
                      abi::uint32 size)
{
    abi::Event event = event_at(offset, abi::kDataEvent);
    // The event keeps only the pointer to the bytes, so the callers pass static arrays that
    // outlive the event list.
    event.data = abi::DataEvent{size, type, bytes};
    return event;
}

class Vst3Notes : public Vst3Test
{
protected:
    static abi::tresult process(const Instance& instance, abi::ProcessData& data)
    {
        return instance.processor->vtbl->process(instance.processor, &data);
    }

    // The notes the plug-in popped, in order.
    static std::vector<test_plugin::ReceivedNote> popped(const Probe& probe)
    {
        // received is a fixed array, and only its first received_count entries were written by the
        // plug-in.
        return {probe.received.begin(), probe.received.begin() + probe.received_count.load()};
    }
    static std::vector<NoteMessage> popped_messages(const Probe& probe)
    {
        std::vector<NoteMessage> messages;
        for (const auto& record : popped(probe))
        {
            messages.push_back(record.message);
        }
        return messages;
    }
};

// The string stops at the first zero character, so comparisons ignore whatever lies after the
// terminator.
std::u16string text(const abi::TChar* field)
{
    return std::u16string(field);
}

TEST_F(Vst3Notes, NoteInputHasOneEventInputBus)
{
    auto instance = create_with_notes();
    auto* component = instance->component;
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kEvent, abi::kInput), 1);
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kEvent, abi::kOutput), 0);
    // The audio buses are those of the layout.
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kAudio, abi::kInput), 2);

    abi::BusInfo info{};
    // Filling with a non-zero pattern means every field checked below proves the call wrote it.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(component->vtbl->getBusInfo(component, abi::kEvent, abi::kInput, 0, &info),
              abi::kResultOk);
    EXPECT_EQ(info.mediaType, abi::kEvent);
    EXPECT_EQ(info.direction, abi::kInput);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(text(info.name), u"Note Input");
    // A zero in the last slot shows the name field is cleared past its text, not just terminated.
    EXPECT_EQ(info.name[127], 0);
    EXPECT_EQ(info.busType, abi::kMain);
    EXPECT_EQ(info.flags, abi::kDefaultActive);

    struct Case
    {
        const char* name;
        abi::BusDirection direction;
        abi::int32 index;
    };
    // Each row names a bus that does not exist, and both getBusInfo and activateBus must refuse
    // it.
    const Case missing[] = {{"second event input", abi::kInput, 1},
                            {"negative index", abi::kInput, -1},
                            {"event output", abi::kOutput, 0}};
    for (const auto& row : missing)
    {
        EXPECT_EQ(
            component->vtbl->getBusInfo(component, abi::kEvent, row.direction, row.index, &info),
            abi::kInvalidArgument)
            << row.name;
        EXPECT_EQ(component->vtbl->activateBus(component, abi::kEvent, row.direction, row.index, 1),
                  abi::kInvalidArgument)
            << row.name;
    }
    EXPECT_EQ(component->vtbl->getBusInfo(component, abi::kEvent, abi::kInput, 0, nullptr),
              abi::kInvalidArgument);
    // The one event input can be switched on and off.
    EXPECT_EQ(component->vtbl->activateBus(component, abi::kEvent, abi::kInput, 0, 1),
              abi::kResultOk);
    EXPECT_EQ(component->vtbl->activateBus(component, abi::kEvent, abi::kInput, 0, 0),
              abi::kResultOk);
}

TEST_F(Vst3Notes, NoteInputOffersSixNoteExpressions)
{
    auto instance = create_with_notes();
    auto* expressions = instance->note_expression;
    // The count is asked per bus and channel: bus 0 gives six on any channel, while bus 1 has
    // none.
    EXPECT_EQ(expressions->vtbl->getNoteExpressionCount(expressions, 0, 0), 6);
    EXPECT_EQ(expressions->vtbl->getNoteExpressionCount(expressions, 0, 9), 6);
    EXPECT_EQ(expressions->vtbl->getNoteExpressionCount(expressions, 1, 0), 0);

    struct Row
    {
        std::u16string name;
        std::u16string units;
    };
    const std::array<Row, 6> table{{{u"Volume", u"dB"},
                                    {u"Pan", u""},
                                    {u"Tuning", u"semitones"},
                                    {u"Vibrato", u""},
                                    {u"Expression", u""},
                                    {u"Brightness", u""}}};
    for (abi::int32 index = 0; index < 6; ++index)
    {
        abi::NoteExpressionTypeInfo info{};
        std::memset(&info, 0x5A, sizeof info);
        // Channel 3 is used here, and the answers match those of channel 0.
        ASSERT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 0, 3, index, &info),
                  abi::kResultOk);
        const Row& row = table[static_cast<std::size_t>(index)];
        // Each expression's type id equals its index in the table.
        EXPECT_EQ(info.typeId, static_cast<abi::NoteExpressionTypeID>(index));
        EXPECT_EQ(text(info.title), row.name);
        EXPECT_EQ(text(info.shortTitle), row.name);
        EXPECT_EQ(text(info.units), row.units);
        // Zero-filled beyond the text.
        EXPECT_EQ(info.title[127], 0);
        EXPECT_EQ(info.units[127], 0);
        EXPECT_EQ(info.unitId, -1);
        // Every expression is described as a normalized value from 0 to 1 with a default of 0.5
        // and no steps.
        EXPECT_EQ(info.valueDesc.defaultValue, 0.5);
        EXPECT_EQ(info.valueDesc.minimum, 0.0);
        EXPECT_EQ(info.valueDesc.maximum, 1.0);
        EXPECT_EQ(info.valueDesc.stepCount, 0);
        EXPECT_EQ(info.associatedParameterId, 0xFFFFFFFFU);
        EXPECT_EQ(info.flags, abi::kIsAbsolute);
    }

    abi::NoteExpressionTypeInfo info{};
    EXPECT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 0, 0, 6, &info),
              abi::kInvalidArgument);
    EXPECT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 0, 0, -1, &info),
              abi::kInvalidArgument);
    EXPECT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 1, 0, 0, &info),
              abi::kInvalidArgument);
    EXPECT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 0, 0, 0, nullptr),
              abi::kInvalidArgument);
    abi::String128 string{};
    // Text conversion is not offered in either direction; both calls answer kResultFalse.
    EXPECT_EQ(expressions->vtbl->getNoteExpressionStringByValue(expressions, 0, 0, 0, 0.5, string),
              abi::kResultFalse);
    abi::NoteExpressionValue value = 0.0;
    EXPECT_EQ(expressions->vtbl->getNoteExpressionValueByString(expressions, 0, 0, 0, u"1", &value),
              abi::kResultFalse);
}

TEST_F(Vst3Notes, TranslatesHostEventsIntoNoteMessages)
{
    // The byte arrays are static, so the pointers stored in the data events stay valid for every
    // row.
    static constexpr std::uint8_t note_off_bytes[] = {0x93, 0x40, 0x00};
    static constexpr std::uint8_t note_on_bytes[] = {0x90, 0x3C, 0x64};
    static constexpr std::uint8_t sysex_bytes[] = {0xF0, 0x7E, 0x7F, 0xF7};
    // Cases for expressions open with this note-on, so an expression for note id 7 resolves to
    // channel 2, key 60.
    const abi::Event held = note_on(0, 2, 60, 1.0f, 7);
    const NoteMessage held_on = keyed(NoteKind::KeyOn, 2, 60, 0, 1.0f, 7);
    struct Case
    {
        const char* name;
        std::vector<abi::Event> events;
        std::vector<NoteMessage> expected;
    };
    // The expected values trace these scalings. Volume gain is 4 × value, so 0.25 gives 1 and 1.0
    // gives 4. Pan is 2 × value − 1, so 0.5 gives 0 and 0 gives −1. Tuning is (value − 0.5) × 240
    // semitones, so 1.0 gives 120. In a 256-sample block, an offset of 300 or −1 becomes 255.
    const Case cases[] = {
        {"note-on", {note_on(5, 2, 60, 0.5f, 7)}, {keyed(NoteKind::KeyOn, 2, 60, 5, 0.5f, 7)}},
        {"note-off without a note id",
         {note_off(9, 1, 61, 0.25f, -1)},
         {keyed(NoteKind::KeyOff, 1, 61, 9, 0.25f, -1)}},
        {"poly pressure",
         {poly_pressure(3, 15, 62, 0.75f, 4)},
         {keyed(NoteKind::KeyPressure, 15, 62, 3, 0.75f, 4)}},
        {"volume 0.25 is unity gain",
         {held, expression(10, abi::kVolumeTypeID, 7, 0.25)},
         {held_on, keyed(NoteKind::KeyVolume, 2, 60, 10, 1.0f, 7)}},
        {"volume 1.0 is a gain of 4",
         {held, expression(10, abi::kVolumeTypeID, 7, 1.0)},
         {held_on, keyed(NoteKind::KeyVolume, 2, 60, 10, 4.0f, 7)}},
        {"pan 0.5 is the centre, 0 the left",
         {held, expression(1, abi::kPanTypeID, 7, 0.5), expression(2, abi::kPanTypeID, 7, 0.0)},
         {held_on, keyed(NoteKind::KeyPan, 2, 60, 1, 0.0f, 7),
          keyed(NoteKind::KeyPan, 2, 60, 2, -1.0f, 7)}},
        {"tuning 0.5 is none, 1.0 ten octaves up",
         {held, expression(1, abi::kTuningTypeID, 7, 0.5),
          expression(2, abi::kTuningTypeID, 7, 1.0)},
         {held_on, keyed(NoteKind::KeyTuning, 2, 60, 1, 0.0f, 7),
          keyed(NoteKind::KeyTuning, 2, 60, 2, 120.0f, 7)}},
        {"vibrato, expression and brightness pass their value",
         {held, expression(1, abi::kVibratoTypeID, 7, 0.3),
          expression(2, abi::kExpressionTypeID, 7, 0.6),
          expression(3, abi::kBrightnessTypeID, 7, 0.9)},
         {held_on, keyed(NoteKind::KeyVibrato, 2, 60, 1, 0.3f, 7),
          keyed(NoteKind::KeyExpression, 2, 60, 2, 0.6f, 7),
          keyed(NoteKind::KeyBrightness, 2, 60, 3, 0.9f, 7)}},
        {"an unknown expression type is dropped", {held, expression(1, 6, 7, 0.5)}, {held_on}},
        {"an expression for a note id never seen is dropped",
         {held, expression(1, abi::kVolumeTypeID, 8, 0.5)},
         {held_on}},
        {"note id 0 before any note-on carried it is dropped",
         {expression(1, abi::kVolumeTypeID, 0, 0.5)},
         {}},
        {"a MIDI message in system-exclusive data",
         {data_event(4, abi::kMidiSysEx, note_off_bytes, 3)},
         {keyed(NoteKind::KeyOff, 3, 64, 4, 0.0f, -1)}},
        {"true system-exclusive data and other data types are dropped",
         {data_event(4, abi::kMidiSysEx, sysex_bytes, 4), data_event(5, 1, note_on_bytes, 3)},
         {}},
        {"text expressions, chords, scales and controller output are ignored",
         {event_at(1, abi::kNoteExpressionTextEvent), event_at(2, abi::kChordEvent),
          event_at(3, abi::kScaleEvent), event_at(4, abi::kLegacyMIDICCOutEvent)},
         {}},
        {"events are sorted stably by offset",
         {note_on(100, 0, 60, 1.0f, 1), note_on(20, 0, 61, 1.0f, 2), note_off(100, 0, 60, 0.0f, 1),
          note_off(20, 0, 61, 0.0f, 2)},
         {keyed(NoteKind::KeyOn, 0, 61, 20, 1.0f, 2), keyed(NoteKind::KeyOff, 0, 61, 20, 0.0f, 2),
          keyed(NoteKind::KeyOn, 0, 60, 100, 1.0f, 1),
          keyed(NoteKind::KeyOff, 0, 60, 100, 0.0f, 1)}},
        {"offsets past the block and negative ones land on the last sample",
         {note_on(300, 0, 60, 1.0f, 1), note_off(-1, 0, 60, 0.0f, 1)},
         {keyed(NoteKind::KeyOn, 0, 60, 255, 1.0f, 1),
          keyed(NoteKind::KeyOff, 0, 60, 255, 0.0f, 1)}},
    };
    for (const auto& row : cases)
    {
        // A fresh probe and instance per row keep earlier rows' notes and remembered note ids out
        // of this row's result.
        auto& probe = fresh_probe();
        auto instance = create_with_notes();
        activate(*instance);
        EventList events;
        events.events = row.events;
        // Without parameter points the whole block is one sub-block, so every message keeps its
        // own offset.
        StereoBlock block(256);
        auto& data = block.data(256);
        data.inputEvents = events.list();
        EXPECT_EQ(process(*instance, data), abi::kResultOk) << row.name;
        EXPECT_EQ(popped_messages(probe), row.expected) << row.name;
    }
}

TEST_F(Vst3Notes, NoteOnsAreRememberedForTheLast32Notes)
{
    struct Case
    {
        int newer_note_ons;
        bool found;
    };
    // With 31 newer note-ons, the first note is still among the last 32 remembered; a 32nd newer
    // one pushes id 1000 out.
    for (const Case row : {Case{31, true}, Case{32, false}})
    {
        auto& probe = fresh_probe();
        auto instance = create_with_notes();
        activate(*instance);
        StereoBlock block(64);
        EventList first;
        first.events = {note_on(0, 4, 50, 1.0f, 1000)};
        auto& data = block.data(64);
        data.inputEvents = first.list();
        ASSERT_EQ(process(*instance, data), abi::kResultOk);

        // The memory outlives the block.
        EventList second;
        for (int i = 0; i < row.newer_note_ons; ++i)
        {
            // The newer notes use ids 0 to n − 1, which never equal 1000, so each one takes a new
            // slot in the memory.
            second.events.push_back(note_on(0, 0, 60, 1.0f, i));
        }
        // Volume 0.5 gives a gain of 2.0. When id 1000 is found, the message takes channel 4 and
        // key 50 from the first block's note-on.
        second.events.push_back(expression(1, abi::kVolumeTypeID, 1000, 0.5));
        // Clearing the probe leaves only the second block's messages to compare.
        probe.clear_blocks();
        probe.clear_notes();
        auto& next = block.data(64);
        next.inputEvents = second.list();
        ASSERT_EQ(process(*instance, next), abi::kResultOk);
        const auto messages = popped_messages(probe);
        ASSERT_FALSE(messages.empty());
        if (row.found)
        {
            EXPECT_EQ(messages.back(), keyed(NoteKind::KeyVolume, 4, 50, 1, 2.0f, 1000));
        }
        else
        {
            // A forgotten id drops the expression, so the last message is the last of the newer
            // note-ons.
            EXPECT_EQ(messages.back().kind, NoteKind::KeyOn) << row.newer_note_ons;
        }
    }
}

TEST_F(Vst3Notes, EachSubBlockGetsItsNotesTimedFromItsStart)
{
    auto instance = create_with_notes();
    activate(*instance);
    ParameterChanges changes;
    // The point at 64 splits the 256 samples into sub-blocks of 0 to 64 and 64 to 256.
    changes.add(hash_of("gain"), 64, 0.9);
    EventList events;
    // The events are listed unsorted. The note at 10 goes to call 1 at offset 10, the note at 64
    // to call 2 at offset 0, and the note at 100 to call 2 at 100 − 64 = 36.
    events.events = {note_on(100, 0, 62, 1.0f, 3), note_on(10, 0, 60, 1.0f, 1),
                     note_on(64, 0, 61, 1.0f, 2)};
    StereoBlock block(256);
    auto& data = block.data(256, &changes);
    data.inputEvents = events.list();
    ASSERT_EQ(process(*instance, data), abi::kResultOk);
    ASSERT_EQ(probe.run_block_calls.load(), 2U);
    const auto records = popped(probe);
    ASSERT_EQ(records.size(), 3U);
    struct Expected
    {
        std::uint32_t call;
        std::uint8_t key;
        std::uint32_t offset;
    };
    const Expected expected[] = {{1, 60, 10}, {2, 61, 0}, {2, 62, 36}};
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].call, expected[i].call) << i;
        EXPECT_EQ(records[i].message.key, expected[i].key) << i;
        EXPECT_EQ(records[i].message.sample_offset, expected[i].offset) << i;
    }
    // The plug-in took them in the sub-block they fall into; nothing is carried over.
    EXPECT_EQ(probe.blocks[0].notes, 1U);
    EXPECT_EQ(probe.blocks[1].notes, 2U);
}

TEST_F(Vst3Notes, APlugInWithoutNoteInputGetsNoNotes)
{
    // create() gives the plug-in without note input, so the events are dropped while the block
    // still runs once.
    auto instance = create();
    activate(*instance);
    EventList events;
    events.events = {note_on(0, 0, 60, 1.0f, 1), poly_pressure(1, 0, 60, 0.5f, 1)};
    StereoBlock block(64);
    auto& data = block.data(64);
    data.inputEvents = events.list();
    ASSERT_EQ(process(*instance, data), abi::kResultOk);
    EXPECT_EQ(probe.run_block_calls.load(), 1U);
    EXPECT_EQ(probe.received_count.load(), 0U);
}

TEST_F(Vst3Notes, SystemExclusiveDataWithoutBytesIsAFatalError)
{
    auto instance = create_with_notes();
    activate(*instance);
    EventList events;
    // A system-exclusive event that claims three bytes but has no byte pointer makes the whole
    // process call fail.
    events.events = {data_event(0, abi::kMidiSysEx, nullptr, 3)};
    StereoBlock block(64);
    auto& data = block.data(64);
    data.inputEvents = events.list();
    EXPECT_EQ(process(*instance, data), abi::kInternalError);
    // The instance stays usable.
    events.events = {note_on(0, 0, 60, 1.0f, 1)};
    // The same process data is reused with the list now holding one note-on, which arrives
    // normally.
    EXPECT_EQ(process(*instance, data), abi::kResultOk);
    EXPECT_EQ(probe.received_count.load(), 1U);
}

TEST_F(Vst3Notes, ANoteAtTheOffsetOfAParameterPointActsThere)
{
    struct Received
    {
        std::uint32_t call;
        NoteMessage message;
    };
    struct Case
    {
        const char* name;
        std::vector<abi::int32> points;
        std::vector<abi::Event> events;
        std::vector<Received> expected;
    };
    // With points at p1 … pn, call k covers the samples from p(k−1) to pk. A note exactly at a
    // point therefore starts the later call at offset 0, and listing order does not matter.
    const Case cases[] = {
        {"a note-on",
         {100},
         {note_on(100, 0, 60, 1.0f, 1)},
         {{2, keyed(NoteKind::KeyOn, 0, 60, 0, 1.0f, 1)}}},
        {"a note-off listed before an earlier note-on, at a point in the middle",
         {100, 200},
         {note_off(100, 0, 61, 0.5f, 2), note_on(50, 0, 60, 1.0f, 1)},
         {{1, keyed(NoteKind::KeyOn, 0, 60, 50, 1.0f, 1)},
          {2, keyed(NoteKind::KeyOff, 0, 61, 0, 0.5f, 2)}}},
        {"notes at the offsets of two points",
         {64, 128},
         {note_off(128, 0, 61, 0.0f, 2), note_on(64, 0, 61, 1.0f, 2)},
         {{2, keyed(NoteKind::KeyOn, 0, 61, 0, 1.0f, 2)},
          {3, keyed(NoteKind::KeyOff, 0, 61, 0, 0.0f, 2)}}},
    };
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create_with_notes();
        activate(*instance);
        ParameterChanges changes;
        for (const abi::int32 offset : row.points)
        {
            changes.add(hash_of("gain"), offset, 0.25);
        }
        EventList events;
        events.events = row.events;
        StereoBlock block(256);
        auto& data = block.data(256, &changes);
        data.inputEvents = events.list();
        ASSERT_EQ(process(*instance, data), abi::kResultOk) << row.name;
        // n parameter points make n + 1 sub-blocks, and each of them runs here.
        EXPECT_EQ(probe.run_block_calls.load(), row.points.size() + 1) << row.name;
        const auto records = popped(probe);
        ASSERT_EQ(records.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].call, row.expected[i].call) << row.name << " " << i;
            EXPECT_EQ(records[i].message, row.expected[i].message) << row.name << " " << i;
        }
    }
}

TEST_F(Vst3Notes, NotesWhereNoBlockRunsReachTheNextBlockAtItsStart)
{
    // Sent where no block runs, and what the next block gets of them at its start, in order.
    const std::vector<abi::Event> sent = {note_off(10, 0, 60, 0.0f, 1), note_on(20, 0, 62, 1.0f, 5),
                                          expression(30, abi::kTuningTypeID, 5, 0.5)};
    // Held notes arrive with offset 0. Tuning 0.5 gives 0 semitones. The tuning expression
    // resolves through the note-on for id 5 sent just before it.
    const std::vector<NoteMessage> held = {keyed(NoteKind::KeyOff, 0, 60, 0, 0.0f, 1),
                                           keyed(NoteKind::KeyOn, 0, 62, 0, 1.0f, 5),
                                           keyed(NoteKind::KeyTuning, 0, 62, 0, 0.0f, 5)};
    const NoteMessage next_note = keyed(NoteKind::KeyOn, 0, 70, 5, 1.0f, 9);
    enum class Way
    {
        NoSamples,
        NoOutputBuses,
        MainOutputWithoutChannels,
    };
    // What the host does before the next call: nothing, or one of the ways it resets the
    // plug-in.
    enum class Reset
    {
        None,
        Activation,
        StartOfProcessing,
        StateLoad,
    };
    struct Case
    {
        const char* name;
        std::vector<Way> ways;
        Reset reset;
        std::vector<NoteMessage> expected;
    };
    // Each skipped call adds one copy of the held messages ahead of the next block's own note.
    const auto held_times = [&](std::size_t times)
    {
        std::vector<NoteMessage> expected;
        for (std::size_t i = 0; i < times; ++i)
        {
            expected.insert(expected.end(), held.begin(), held.end());
        }
        expected.push_back(next_note);
        return expected;
    };
    const Case cases[] = {
        {"a call of no samples", {Way::NoSamples}, Reset::None, held_times(1)},
        {"a call without output buses", {Way::NoOutputBuses}, Reset::None, held_times(1)},
        {"a main output bus without channels",
         {Way::MainOutputWithoutChannels},
         Reset::None,
         held_times(1)},
        {"two such calls", {Way::NoSamples, Way::NoOutputBuses}, Reset::None, held_times(2)},
        {"a new activation forgets them", {Way::NoSamples}, Reset::Activation, {next_note}},
        {"a new start of processing forgets them",
         {Way::NoSamples},
         Reset::StartOfProcessing,
         {next_note}},
        {"a state load forgets them", {Way::NoSamples}, Reset::StateLoad, {next_note}},
    };
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create_with_notes();
        activate(*instance);
        for (const Way way : row.ways)
        {
            // A point in the middle makes two sub-blocks, neither of which runs.
            ParameterChanges changes;
            changes.add(hash_of("gain"), 100, 0.25);
            EventList events;
            events.events = sent;
            StereoBlock block(256);
            // Only NoSamples passes zero samples; the other ways keep 256 samples but take away
            // somewhere to write.
            auto& data = block.data(way == Way::NoSamples ? 0 : 256, &changes);
            data.inputEvents = events.list();
            if (way == Way::NoOutputBuses)
            {
                data.numOutputs = 0;
                data.outputs = nullptr;
            }
            if (way == Way::MainOutputWithoutChannels)
            {
                // Clearing the main output's channel pointers leaves the bus present but without
                // channels.
                block.outputs.buses()[0].channelBuffers32 = nullptr;
            }
            ASSERT_EQ(process(*instance, data), abi::kResultOk) << row.name;
        }
        // None of the calls above ran a block, so all their notes are still held.
        EXPECT_EQ(probe.run_block_calls.load(), 0U) << row.name;
        abi::IComponent* component = instance->component;
        abi::IAudioProcessor* processor = instance->processor;
        // Each reset is done by switching off and on, or by saving and loading state, and each
        // must drop the held notes.
        switch (row.reset)
        {
        case Reset::None:
            break;
        case Reset::Activation:
            ASSERT_EQ(component->vtbl->setActive(component, 0), abi::kResultOk);
            ASSERT_EQ(component->vtbl->setActive(component, 1), abi::kResultOk);
            break;
        case Reset::StartOfProcessing:
            ASSERT_EQ(processor->vtbl->setProcessing(processor, 0), abi::kResultOk);
            ASSERT_EQ(processor->vtbl->setProcessing(processor, 1), abi::kResultOk);
            break;
        case Reset::StateLoad:
        {
            MemoryStream saved;
            ASSERT_EQ(component->vtbl->getState(component, saved.stream()), abi::kResultOk);
            // The state is loaded from its own saved text, so only the act of loading differs from
            // the None case.
            MemoryStream loaded(saved.text());
            ASSERT_EQ(component->vtbl->setState(component, loaded.stream()), abi::kResultOk);
            break;
        }
        }
        EventList events;
        events.events = {note_on(5, 0, 70, 1.0f, 9)};
        StereoBlock block(256);
        auto& data = block.data(256);
        data.inputEvents = events.list();
        ASSERT_EQ(process(*instance, data), abi::kResultOk) << row.name;
        // The final call has no points, so one block runs and gets the held notes at offset 0
        // before its own note at 5.
        EXPECT_EQ(probe.run_block_calls.load(), 1U) << row.name;
        EXPECT_EQ(popped_messages(probe), row.expected) << row.name;
    }
    // Any work the calls left for the main thread is run before the fixture ends.
    drain_main_thread();
}

TEST_F(Vst3Notes, HoldingNotesBackAllocatesNothing)
{
    auto instance = create_with_notes();
    activate(*instance);
    EventList events;
    // Four events per call: the volume expression at 120 resolves to note id 1 through the note-on
    // at 100 in the same list.
    events.events = {note_on(100, 0, 60, 1.0f, 1), note_off(100, 0, 61, 0.0f, 2),
                     expression(120, abi::kVolumeTypeID, 1, 0.5), note_off(0, 0, 60, 0.0f, 1)};
    ParameterChanges changes;
    changes.add(hash_of("gain"), 100, 0.25);
    StereoBlock block(256);
    // A call with 0 samples, or one without outputs, runs no block, so its notes are held for the
    // next call that runs.
    const auto run = [&](abi::int32 samples, bool outputs)
    {
        auto& data = block.data(samples, &changes);
        data.inputEvents = events.list();
        if (!outputs)
        {
            data.numOutputs = 0;
            data.outputs = nullptr;
        }
        return process(*instance, data);
    };
    const auto before = test_host::audio_thread_counts();
    std::thread audio(
        [&]
        {
            const test_host::AudioThreadScope audio_thread;
            // Each round holds four notes from each of the first two calls, then runs two
            // sub-blocks split at 100.
            for (int i = 0; i < 20; ++i)
            {
                ASSERT_EQ(run(0, true), abi::kResultOk);
                ASSERT_EQ(run(256, false), abi::kResultOk);
                ASSERT_EQ(run(256, true), abi::kResultOk);
            }
        });
    audio.join();
    const auto after = test_host::audio_thread_counts();
    // The allocation count must not change across all 60 calls, although notes pile up and are
    // held between them.
    EXPECT_EQ(after.allocations, before.allocations);
    // Every block that ran: the notes of the two calls before it, then its own.
    EXPECT_EQ(probe.run_block_calls.load(), 2U * 20U);
    for (int i = 0; i < 20; ++i)
    {
        // Each running call delivers 3 calls × 4 events = 12 notes over its two sub-blocks.
        EXPECT_EQ(probe.blocks[2 * i].notes + probe.blocks[2 * i + 1].notes, 3U * 4U) << i;
    }
    drain_main_thread();
}

TEST_F(Vst3Notes, NotePathsAllocateNothingAndSendNothingToTheHost)
{
    static constexpr std::uint8_t note_on_bytes[] = {0x90, 0x3C, 0x64};
    auto instance = create_with_notes();
    activate(*instance);
    // Sent by every sub-block: without an output list the queue fills past its room.
    for (std::uint32_t i = 0; i < Probe::max_notes; ++i)
    {
        // Each note to send gets its own key, so the max_notes entries are distinct.
        probe.notes_to_send[i].kind = NoteKind::VoiceEnded;
        probe.notes_to_send[i].key = static_cast<std::uint8_t>(i);
    }
    probe.notes_to_send_count = Probe::max_notes;
    probe.send_on_every_call = true;
    EventList events;
    // This gives 1000 events per block at offsets from 255 down to 56. Sorting is stable, so each
    // group's note-on comes before the expression naming its id.
    for (int i = 0; i < 200; ++i)
    {
        // Unsorted, of every kind the wrapper reads.
        const abi::int32 offset = 255 - i;
        events.events.push_back(note_on(offset, 0, 60, 1.0f, i));
        events.events.push_back(expression(offset, abi::kVolumeTypeID, i, 0.5));
        events.events.push_back(poly_pressure(offset, 0, 60, 0.5f, i));
        events.events.push_back(data_event(offset, abi::kMidiSysEx, note_on_bytes, 3));
        events.events.push_back(note_off(offset, 0, 60, 0.0f, i));
    }
    EventList output;
    // Room for 16 events is reserved in the host's output list, yet the plug-in's sent notes must
    // never be added to it.
    output.events.reserve(16);
    ParameterChanges changes;
    // The point at 128 splits each call into two sub-blocks, and both of them send.
    changes.add(hash_of("gain"), 128, 0.9);
    StereoBlock block(256);
    auto run = [&](bool with_output)
    {
        auto& data = block.data(256, &changes);
        data.inputEvents = events.list();
        data.outputEvents = with_output ? output.list() : nullptr;
        return process(*instance, data);
    };
    constexpr int blocks = 20;
    const auto before = test_host::audio_thread_counts();
    std::thread audio(
        [&]
        {
            const test_host::AudioThreadScope audio_thread;
            for (int i = 0; i < blocks; ++i)
            {
                // Ten blocks with an output list, then ten without.
                ASSERT_EQ(run(i < blocks / 2), abi::kResultOk);
            }
        });
    audio.join();
    const auto after = test_host::audio_thread_counts();
    EXPECT_EQ(after.allocations, before.allocations);
    // The list stays empty even over the ten blocks that offered it.
    EXPECT_TRUE(output.events.empty());
    // Every block delivered all of its notes.
    ASSERT_EQ(probe.run_block_calls.load(), 2U * blocks);
    for (int i = 0; i < blocks; ++i)
    {
        // All 1000 events of each call arrive across its two sub-blocks, none of them lost to the
        // full queue.
        EXPECT_EQ(probe.blocks[2 * i].notes + probe.blocks[2 * i + 1].notes, 1000U) << i;
    }
    drain_main_thread();
}

} // namespace
} // namespace vst3_tests

/*
 * Checks that from_midi_bytes turns a sample offset and raw MIDI bytes into either a NoteMessage
 * or a MidiDecodeFailure, using one table of channel messages and malformed input. Further tests
 * check that decoded messages carry no note id and how NoteMessage maps its raw id to an optional.
 */
#include "midi/from_midi_bytes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

namespace
{

using vorn::midi::from_midi_bytes;
using vorn::midi::MidiDecodeFailure;
using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;

// raw_note_id is not set here, so each expected message carries its default note id.
NoteMessage message(NoteKind kind, std::uint8_t channel, std::uint8_t key, std::uint8_t number,
                    std::uint32_t offset, float value)
{
    return NoteMessage{.kind = kind,
                       .channel = channel,
                       .key = key,
                       .number = number,
                       .sample_offset = offset,
                       .value = value};
}

struct DecodeCase
{
    const char* name;
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;
    std::variant<NoteMessage, MidiDecodeFailure> expected;
};

TEST(FromMidiBytes, DecodesChannelMessages)
{
    // From the rows: the status's high nibble picks the kind and its low nibble the channel, and
    // 7-bit values are divided by 127. Pitch wheel joins LSB and MSB into 14 bits over 16383, so
    // 0x00,0x40 gives 8192/16383. Note on with velocity 0 becomes KeyOff at 0. A failure carries
    // the first byte with its low nibble cleared (0x3C gives 0x30), and 0 when there are no bytes.
    const std::vector<DecodeCase> cases{
        {"note on",
         12,
         {0x90, 0x3C, 0x64},
         message(NoteKind::KeyOn, 0, 60, 0, 12, 100.0f / 127.0f)},
        {"note on velocity 0 is off",
         0,
         {0x93, 0x40, 0x00},
         message(NoteKind::KeyOff, 3, 64, 0, 0, 0.0f)},
        {"note off", 5, {0x8F, 0x40, 0x7F}, message(NoteKind::KeyOff, 15, 64, 0, 5, 1.0f)},
        {"poly pressure",
         0,
         {0xA1, 0x30, 0x40},
         message(NoteKind::KeyPressure, 1, 0x30, 0, 0, 64.0f / 127.0f)},
        {"control change",
         3,
         {0xB2, 0x07, 0x7F},
         message(NoteKind::ControlChange, 2, 0, 7, 3, 1.0f)},
        {"pitch wheel centre",
         0,
         {0xE0, 0x00, 0x40},
         message(NoteKind::PitchWheel, 0, 0, 0, 0, 8192.0f / 16383.0f)},
        {"pitch wheel top", 0, {0xE0, 0x7F, 0x7F}, message(NoteKind::PitchWheel, 0, 0, 0, 0, 1.0f)},
        {"pitch wheel bottom",
         0,
         {0xE0, 0x00, 0x00},
         message(NoteKind::PitchWheel, 0, 0, 0, 0, 0.0f)},
        {"program, two bytes", 0, {0xC5, 0x07}, message(NoteKind::ProgramSelect, 5, 0, 7, 0, 0.0f)},
        {"program, three bytes",
         0,
         {0xC5, 0x07, 0x00},
         message(NoteKind::ProgramSelect, 5, 0, 7, 0, 0.0f)},
        {"channel pressure", 9, {0xD4, 0x7F}, message(NoteKind::ChannelPressure, 4, 0, 0, 9, 1.0f)},
        {"channel pressure, three bytes",
         9,
         {0xD4, 0x7F, 0x12},
         message(NoteKind::ChannelPressure, 4, 0, 0, 9, 1.0f)},
        {"bytes past the third are ignored",
         0,
         {0x90, 0x3C, 0x64, 0x99},
         message(NoteKind::KeyOn, 0, 60, 0, 0, 100.0f / 127.0f)},
        {"data bytes above 127 are taken as they are",
         0,
         {0x90, 0xFF, 0xFE},
         message(NoteKind::KeyOn, 0, 0xFF, 0, 0, 254.0f / 127.0f)},
        {"note off needs three bytes", 0, {0x80, 0x3C}, MidiDecodeFailure{0x80}},
        {"system exclusive", 0, {0xF0, 0x7E, 0x7F, 0x09}, MidiDecodeFailure{0xF0}},
        {"running status", 0, {0x3C, 0x64, 0x00}, MidiDecodeFailure{0x30}},
        {"status alone", 0, {0x90}, MidiDecodeFailure{0x90}},
        {"program alone", 0, {0xC0}, MidiDecodeFailure{0xC0}},
        {"empty", 0, {}, MidiDecodeFailure{0}},
    };
    for (const DecodeCase& c : cases)
    {
        // Streaming the row name identifies which case failed.
        EXPECT_EQ(from_midi_bytes(c.offset, c.bytes), c.expected) << c.name;
    }
}

TEST(FromMidiBytes, MessagesCarryNoNoteId)
{
    const auto decoded = from_midi_bytes(0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    ASSERT_TRUE(std::holds_alternative<NoteMessage>(decoded));
    EXPECT_EQ(std::get<NoteMessage>(decoded).note_id(), std::nullopt);
    // 100/127 is about 0.7874, so this confirms the velocity was scaled by 127.
    EXPECT_GT(std::get<NoteMessage>(decoded).value, 0.787f);
}

TEST(NoteMessage, NoteIdIsOptional)
{
    // A default message has no id, and setting no_note_id maps back to nullopt rather than to a
    // number.
    NoteMessage message;
    EXPECT_EQ(message.note_id(), std::nullopt);
    message.raw_note_id = 42;
    EXPECT_EQ(message.note_id(), 42);
    message.raw_note_id = NoteMessage::no_note_id;
    EXPECT_EQ(message.note_id(), std::nullopt);
}

} // namespace

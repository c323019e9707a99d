/*
 * Decodes one raw MIDI channel message into a NoteMessage. The high nibble of the status byte
 * picks the kind and the low nibble the channel. When at least three bytes are present, the
 * three-byte kinds are tried first; program change and channel pressure are then decoded from two
 * bytes. Seven-bit data values are scaled to 0..1. Any other status kind, or too few bytes, yields
 * a MidiDecodeFailure carrying that kind.
 */
#include "midi/from_midi_bytes.hpp"

namespace vorn::midi
{
namespace
{

// Dividing by the largest data byte maps 0..127 onto 0..1; for example, velocity 64 gives about
// 0.504.
constexpr float data_byte_max = 127.0f;
// Pitch bend: two 7-bit data bytes, least significant first.
constexpr float pitch_wheel_max = 16383.0f;
// The second data byte carries the high seven bits, so it weighs 128 times the first.
constexpr float pitch_wheel_msb_weight = 128.0f;

// Sets only kind, channel and offset; every other field keeps NoteMessage's defaults (0, no note
// id).
NoteMessage make(NoteKind kind, std::uint8_t channel, std::uint32_t sample_offset)
{
    NoteMessage message;
    message.kind = kind;
    message.channel = channel;
    message.sample_offset = sample_offset;
    return message;
}

} // namespace

std::variant<NoteMessage, MidiDecodeFailure> from_midi_bytes(std::uint32_t sample_offset,
                                                             std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
    {
        // Empty input has no status byte, so the failure carries 0.
        return MidiDecodeFailure{0};
    }
    const std::uint8_t status = bytes[0];
    const std::uint8_t kind = status & 0xF0;
    const std::uint8_t channel = status & 0x0F;
    // Built once so that every failing path reports the same status kind.
    const MidiDecodeFailure failure{kind};

    // Longer input is decoded from its first three bytes alone.
    if (bytes.size() >= 3)
    {
        const std::uint8_t first = bytes[1];
        const std::uint8_t second = bytes[2];
        NoteMessage message;
        switch (kind)
        {
        case 0x80:
            message = make(NoteKind::KeyOff, channel, sample_offset);
            message.key = first;
            // The release velocity is kept in value, just as for note on.
            message.value = static_cast<float>(second) / data_byte_max;
            return message;
        case 0x90:
            // A note on with velocity 0 is a note off.
            message =
                make(second == 0 ? NoteKind::KeyOff : NoteKind::KeyOn, channel, sample_offset);
            message.key = first;
            message.value = static_cast<float>(second) / data_byte_max;
            return message;
        case 0xA0:
            message = make(NoteKind::KeyPressure, channel, sample_offset);
            message.key = first;
            message.value = static_cast<float>(second) / data_byte_max;
            return message;
        case 0xB0:
            message = make(NoteKind::ControlChange, channel, sample_offset);
            message.number = first;
            message.value = static_cast<float>(second) / data_byte_max;
            return message;
        case 0xE0:
            message = make(NoteKind::PitchWheel, channel, sample_offset);
            // Example: the centre bytes 0x00, 0x40 give (0 + 128 * 64) / 16383 = 8192 / 16383,
            // about 0.50003.
            message.value =
                (static_cast<float>(first) + pitch_wheel_msb_weight * static_cast<float>(second)) /
                pitch_wheel_max;
            return message;
        case 0xC0:
        case 0xD0:
            // Program change and channel pressure use one data byte, so they drop through to the
            // two-byte decoding below even when a third byte is present.
            break;
        default:
            // Status kinds below 0x80 (a data byte in the status position) and 0xF0 are refused
            // here.
            return failure;
        }
    }
    // With exactly two bytes, a three-byte kind such as 0x90 reaches the default case and fails.
    if (bytes.size() >= 2)
    {
        NoteMessage message;
        switch (kind)
        {
        case 0xD0:
            message = make(NoteKind::ChannelPressure, channel, sample_offset);
            message.value = static_cast<float>(bytes[1]) / data_byte_max;
            return message;
        case 0xC0:
            message = make(NoteKind::ProgramSelect, channel, sample_offset);
            message.number = bytes[1];
            return message;
        default:
            return failure;
        }
    }
    // A lone status byte decodes to nothing.
    return failure;
}

} // namespace vorn::midi

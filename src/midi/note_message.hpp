#pragma once

#include <cstdint>
#include <optional>

namespace vorn::midi
{

// The kinds of note event, in their fixed order.
enum class NoteKind : std::uint8_t
{
    // channel, key, sample_offset, value = velocity 0..1, note_id
    KeyOn,
    // channel, key, sample_offset, value = velocity 0..1, note_id
    KeyOff,
    // channel, key, sample_offset, note_id: the note must stop at once
    KeyChoke,
    // channel, key, sample_offset, note_id: sent by a plug-in when its voice has finished
    VoiceEnded,
    // sample_offset, note_id (required), voice_mod_id, value = normalised modulation offset
    VoiceModulation,
    // sample_offset, voice_mod_id, value = normalised value
    VoiceAutomation,
    // channel, key, sample_offset, value = pressure 0..1, note_id
    KeyPressure,
    // channel, key, sample_offset, value = linear gain, note_id
    KeyVolume,
    // channel, key, sample_offset, value = pan -1 (left) .. 1 (right), note_id
    KeyPan,
    // channel, key, sample_offset, value = tuning in semitones, note_id
    KeyTuning,
    // channel, key, sample_offset, value = vibrato 0..1, note_id
    KeyVibrato,
    // channel, key, sample_offset, value = expression 0..1, note_id
    KeyExpression,
    // channel, key, sample_offset, value = brightness 0..1, note_id
    KeyBrightness,
    // channel, sample_offset, value = pressure 0..1
    ChannelPressure,
    // channel, sample_offset, value = bend 0..1, centre 8192/16383
    PitchWheel,
    // channel, number = controller, sample_offset, value 0..1
    ControlChange,
    // channel, number = program, sample_offset
    ProgramSelect,
};

// One note event, stamped with its position in the block. A plain fixed-size value: the wrappers
// copy it through their note queues on the audio thread. The meaning of `value` and which fields a
// kind uses are listed with NoteKind; fields a kind does not use stay 0 (note id: none).
struct NoteMessage
{
    // Stored in place of a note id when there is none (hosts use -1 for "no id" as well).
    static constexpr std::int32_t no_note_id = -1;

    NoteKind kind = NoteKind::KeyOn;
    // MIDI channel 0..15.
    std::uint8_t channel = 0;
    // MIDI note number 0..127.
    std::uint8_t key = 0;
    // The controller number of ControlChange, the program of ProgramSelect.
    std::uint8_t number = 0;
    // Samples from the start of the block the plug-in is processing.
    std::uint32_t sample_offset = 0;
    // The host's note id, or no_note_id; read it through note_id().
    std::int32_t raw_note_id = no_note_id;
    // A parameter's voice modulation id (VoiceModulation, VoiceAutomation).
    std::uint32_t voice_mod_id = 0;
    float value = 0.0f;

    [[nodiscard]] constexpr std::optional<std::int32_t> note_id() const
    {
        if (raw_note_id == no_note_id)
        {
            return std::nullopt;
        }
        return raw_note_id;
    }
    [[nodiscard]] constexpr std::uint8_t cc() const { return number; }
    [[nodiscard]] constexpr std::uint8_t program() const { return number; }

    friend constexpr bool operator==(const NoteMessage&, const NoteMessage&) = default;
};

static_assert(sizeof(NoteMessage) <= 20, "note messages are copied through real-time queues");

} // namespace vorn::midi

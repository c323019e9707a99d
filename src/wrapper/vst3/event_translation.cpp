/*
 * Converts one host event into a NoteMessage. The sample offset is clamped first, then the code
 * dispatches on the event type. Note on, note off and poly pressure are built by key_message.
 * System-exclusive data is decoded with from_midi_bytes, and only note messages are kept from it.
 * Note expression values go to translate_note_expression, together with the NoteOnMemory that each
 * note-on was recorded in.
 */
#include "wrapper/vst3/event_translation.hpp"

#include "midi/from_midi_bytes.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/vst3/note_expressions.hpp"

#include <algorithm>
#include <span>
#include <variant>

namespace vorn::wrapper::vst3
{
namespace
{

// `value` carries the velocity or pressure exactly as the host gives it.
midi::NoteMessage key_message(midi::NoteKind kind, abi::int16 channel, abi::int16 pitch,
                              float value, abi::int32 note_id, std::uint32_t sample_offset)
{
    midi::NoteMessage message;
    message.kind = kind;
    // The low bytes of the host's fields.
    message.channel = static_cast<std::uint8_t>(channel);
    message.key = static_cast<std::uint8_t>(pitch);
    message.sample_offset = sample_offset;
    message.raw_note_id = note_id;
    message.value = value;
    return message;
}

} // namespace

std::optional<midi::NoteMessage> translate_event(const abi::Event& event, std::uint32_t num_samples,
                                                 NoteOnMemory& memory)
{
    // For example, 64 samples give a last sample of 63, so an offset of 100 becomes 63, and an
    // offset of -1, read as 4294967295, also becomes 63. An empty block uses 0 rather than
    // wrapping to the largest uint32.
    const std::uint32_t last_sample = num_samples == 0 ? 0 : num_samples - 1;
    const std::uint32_t offset =
        std::min(static_cast<std::uint32_t>(event.sampleOffset), last_sample);
    switch (event.type)
    {
    case abi::kNoteOnEvent:
    {
        const abi::NoteOnEvent& on = event.noteOn;
        // Recorded before the message is returned, so expressions later in the same list can find
        // this note.
        memory.remember(on.noteId, static_cast<std::uint8_t>(on.pitch),
                        static_cast<std::uint8_t>(on.channel));
        return key_message(midi::NoteKind::KeyOn, on.channel, on.pitch, on.velocity, on.noteId,
                           offset);
    }
    case abi::kNoteOffEvent:
    {
        const abi::NoteOffEvent& off = event.noteOff;
        return key_message(midi::NoteKind::KeyOff, off.channel, off.pitch, off.velocity, off.noteId,
                           offset);
    }
    case abi::kDataEvent:
    {
        const abi::DataEvent& data = event.data;
        // Data events of any other type carry no note data and are dropped.
        if (data.type != abi::kMidiSysEx)
        {
            return std::nullopt;
        }
        if (data.bytes == nullptr)
        {
            fatal("assertion failed: !event.bytes.is_null()");
        }
        // Decodes exactly `size` bytes; any decoded result other than a note message gives no
        // message.
        const auto decoded = midi::from_midi_bytes(offset, std::span(data.bytes, data.size));
        if (const auto* message = std::get_if<midi::NoteMessage>(&decoded))
        {
            return *message;
        }
        return std::nullopt;
    }
    case abi::kPolyPressureEvent:
    {
        const abi::PolyPressureEvent& pressure = event.polyPressure;
        return key_message(midi::NoteKind::KeyPressure, pressure.channel, pressure.pitch,
                           pressure.pressure, pressure.noteId, offset);
    }
    case abi::kNoteExpressionValueEvent:
    {
        const abi::NoteExpressionValueEvent& expression = event.noteExpressionValue;
        // The result depends on what `memory` holds for this note id.
        return translate_note_expression(memory, expression.typeId, expression.noteId,
                                         expression.value, offset);
    }
    default:
        // Text expressions, chords, scales, controller output and anything newer.
        return std::nullopt;
    }
}

} // namespace vorn::wrapper::vst3

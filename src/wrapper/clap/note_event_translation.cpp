/*
 * Turns CLAP core-space events into the plug-in's note messages and builds the note-end event sent
 * back to the host. note_message_from_event checks the event space and dispatches by type to one
 * helper per record kind. Each helper first lets event_as confirm that the host's size covers the
 * full record. Note and expression records are filled through keyed, while MIDI bytes go through
 * the shared decoder, whose result is filtered by kind.
 */
#include "wrapper/clap/note_event_translation.hpp"

#include "midi/from_midi_bytes.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/clap/event_as.hpp"

#include <algorithm>
#include <span>
#include <variant>

namespace vorn::wrapper::clap
{
namespace
{

// Channel and key are the low bytes of the host's 16-bit fields (a wildcard -1 becomes 255).
std::uint8_t low_byte(std::int16_t value)
{
    // Nothing is range-checked: 300 (0x012C) wraps to 44.
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFFu);
}

// The note and expression paths both build through here, so channel and key are cut to a byte the
// same way. The note id is stored raw and is read back through the message's note_id().
midi::NoteMessage keyed(midi::NoteKind kind, std::int16_t channel, std::int16_t key,
                        std::int32_t note_id, std::uint32_t sample_offset, float value)
{
    midi::NoteMessage message;
    message.kind = kind;
    message.channel = low_byte(channel);
    message.key = low_byte(key);
    message.sample_offset = sample_offset;
    message.raw_note_id = note_id;
    message.value = value;
    return message;
}

std::optional<midi::NoteMessage> from_note(const abi::clap_event_header& event,
                                           std::uint32_t sample_offset)
{
    const auto* note = event_as<abi::clap_event_note>(event);
    if (note == nullptr)
    {
        return std::nullopt;
    }
    midi::NoteKind kind = midi::NoteKind::KeyOn;
    // The host's double velocity is narrowed to f32. Note on and note off keep it, and choke
    // reports 0.
    float value = static_cast<float>(note->velocity);
    // One clap_event_note layout serves all three types, so the kind comes from the header's type.
    switch (event.type)
    {
    case abi::CLAP_EVENT_NOTE_ON:
        break;
    case abi::CLAP_EVENT_NOTE_OFF:
        kind = midi::NoteKind::KeyOff;
        break;
    case abi::CLAP_EVENT_NOTE_CHOKE:
        kind = midi::NoteKind::KeyChoke;
        value = 0.0f;
        break;
    default:
        return std::nullopt;
    }
    return keyed(kind, note->channel, note->key, note->note_id, sample_offset, value);
}

std::optional<midi::NoteMessage> from_expression(const abi::clap_event_header& event,
                                                 std::uint32_t sample_offset)
{
    const auto* expression = event_as<abi::clap_event_note_expression>(event);
    if (expression == nullptr)
    {
        return std::nullopt;
    }
    const auto value = static_cast<float>(expression->value);
    midi::NoteKind kind = midi::NoteKind::KeyVolume;
    // Volume, tuning, vibrato, expression, brightness and pressure pass through unscaled; only pan
    // is remapped.
    float converted = value;
    switch (expression->expression_id)
    {
    case abi::CLAP_NOTE_EXPRESSION_VOLUME:
        break;
    case abi::CLAP_NOTE_EXPRESSION_PAN:
        // The host's pan runs from 0 (left) to 1 (right); the message's from -1 to 1.
        kind = midi::NoteKind::KeyPan;
        // Worked: host pan 0.25 gives 2 * 0.25 - 1 = -0.5, and the centre 0.5 gives 0.
        converted = 2.0f * value - 1.0f;
        break;
    case abi::CLAP_NOTE_EXPRESSION_TUNING:
        kind = midi::NoteKind::KeyTuning;
        break;
    case abi::CLAP_NOTE_EXPRESSION_VIBRATO:
        kind = midi::NoteKind::KeyVibrato;
        break;
    case abi::CLAP_NOTE_EXPRESSION_EXPRESSION:
        kind = midi::NoteKind::KeyExpression;
        break;
    case abi::CLAP_NOTE_EXPRESSION_BRIGHTNESS:
        kind = midi::NoteKind::KeyBrightness;
        break;
    case abi::CLAP_NOTE_EXPRESSION_PRESSURE:
        kind = midi::NoteKind::KeyPressure;
        break;
    // An expression id outside the seven known ones yields nothing rather than a guessed kind.
    default:
        return std::nullopt;
    }
    return keyed(kind, expression->channel, expression->key, expression->note_id, sample_offset,
                 converted);
}

std::optional<midi::NoteMessage> decoded(std::uint32_t sample_offset,
                                         std::span<const std::uint8_t> bytes)
{
    // Of the decoder's variant, only the NoteMessage alternative is wanted here; any other
    // alternative becomes nothing.
    const auto result = midi::from_midi_bytes(sample_offset, bytes);
    if (const auto* message = std::get_if<midi::NoteMessage>(&result))
    {
        return *message;
    }
    return std::nullopt;
}

std::optional<midi::NoteMessage> from_midi(const abi::clap_event_header& event,
                                           std::uint32_t sample_offset)
{
    const auto* midi_event = event_as<abi::clap_event_midi>(event);
    if (midi_event == nullptr)
    {
        return std::nullopt;
    }
    // The span covers the record's whole fixed-size data array; the decoder decides how many of
    // those bytes it reads.
    const std::optional<midi::NoteMessage> message =
        decoded(sample_offset, std::span<const std::uint8_t>(midi_event->data));
    if (!message)
    {
        return std::nullopt;
    }
    // A MIDI event that decodes to any kind other than key on, key off or key pressure is dropped.
    switch (message->kind)
    {
    case midi::NoteKind::KeyOn:
    case midi::NoteKind::KeyOff:
    case midi::NoteKind::KeyPressure:
        return message;
    default:
        return std::nullopt;
    }
}

std::optional<midi::NoteMessage> from_sysex(const abi::clap_event_header& event,
                                            std::uint32_t sample_offset)
{
    const auto* sysex = event_as<abi::clap_event_midi_sysex>(event);
    if (sysex == nullptr)
    {
        return std::nullopt;
    }
    // A record whose size checks out but whose buffer is null is treated as fatal rather than read
    // through a span over null.
    if (sysex->buffer == nullptr)
    {
        vorn::fatal("assertion failed: !event.buffer.is_null()");
    }
    // Whatever decodes is kept; a true system-exclusive message (status 0xF0) never does.
    return decoded(sample_offset, std::span<const std::uint8_t>(sysex->buffer, sysex->size));
}

} // namespace

std::optional<midi::NoteMessage> note_message_from_event(const abi::clap_event_header& event,
                                                         std::uint32_t sample_offset)
{
    // Event type numbers only carry CLAP's core meaning in the core space, so the space is checked
    // before the type is trusted.
    if (event.space_id != abi::CLAP_CORE_EVENT_SPACE_ID)
    {
        return std::nullopt;
    }
    // Any other core type, note end and parameter events included, falls to the default.
    switch (event.type)
    {
    case abi::CLAP_EVENT_NOTE_ON:
    case abi::CLAP_EVENT_NOTE_OFF:
    case abi::CLAP_EVENT_NOTE_CHOKE:
        return from_note(event, sample_offset);
    case abi::CLAP_EVENT_NOTE_EXPRESSION:
        return from_expression(event, sample_offset);
    case abi::CLAP_EVENT_MIDI:
        return from_midi(event, sample_offset);
    case abi::CLAP_EVENT_MIDI_SYSEX:
        return from_sysex(event, sample_offset);
    default:
        return std::nullopt;
    }
}

abi::clap_event_note note_end_event(const midi::NoteMessage& message, std::uint32_t start,
                                    std::uint32_t frames)
{
    // This is the last valid frame index. With 0 frames (the parameter flush) it is also 0, so the
    // event lands at time 0.
    const std::uint64_t last_frame = frames == 0 ? 0 : frames - 1;
    // The sum is taken in 64 bits so offset plus start cannot wrap before the clamp. Worked, in a
    // 256-frame call: offset 40 in a sub-block starting at 200 gives 240, while offset 100 would
    // give 300 and is clamped to 255.
    const std::uint64_t time =
        std::min(static_cast<std::uint64_t>(message.sample_offset) + start, last_frame);
    abi::clap_event_note event{};
    // The header fields in order are size, time, space, type and flags, with no flags set.
    event.header = {sizeof(event), static_cast<std::uint32_t>(time), abi::CLAP_CORE_EVENT_SPACE_ID,
                    abi::CLAP_EVENT_NOTE_END, 0};
    // A message without a note id reports -1, CLAP's wildcard, so the host matches the voice by
    // port, channel and key.
    event.note_id = message.note_id().value_or(-1);
    // The port is 0 whatever port the note came in on, since from_note does not keep port_index.
    event.port_index = 0;
    event.channel = message.channel;
    event.key = message.key;
    event.velocity = 0.0;
    return event;
}

} // namespace vorn::wrapper::clap

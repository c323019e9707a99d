/*
 * Declares the C-layout event records that a CLAP host and plug-in exchange, and the two list
 * tables that carry them. Every event record begins with clap_event_header, and its space_id and
 * type pick the larger struct that the header sits at the start of, so a reader checks the header
 * first and then casts to the matching record. The static_asserts fix each field's byte offset,
 * and they hold only where pointers and doubles are 8 bytes, so on a target with other sizes the
 * build stops here rather than misreading events.
 */
#pragma once

// CLAP 1.1.8 C ABI: events and event lists.

#include "wrapper/clap/abi/version.hpp"

namespace vorn::wrapper::clap::abi
{

// Space id 0 marks the core type numbers below; a header with another space_id uses its own
// numbering, so type is read only after space_id has been checked.
inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Event types of the core space.
inline constexpr std::uint16_t CLAP_EVENT_NOTE_ON = 0;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_OFF = 1;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_CHOKE = 2;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_END = 3;
inline constexpr std::uint16_t CLAP_EVENT_NOTE_EXPRESSION = 4;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_VALUE = 5;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_MOD = 6;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_GESTURE_BEGIN = 7;
inline constexpr std::uint16_t CLAP_EVENT_PARAM_GESTURE_END = 8;
inline constexpr std::uint16_t CLAP_EVENT_TRANSPORT = 9;
inline constexpr std::uint16_t CLAP_EVENT_MIDI = 10;
inline constexpr std::uint16_t CLAP_EVENT_MIDI_SYSEX = 11;
inline constexpr std::uint16_t CLAP_EVENT_MIDI2 = 12;

// Event header flags.
inline constexpr std::uint32_t CLAP_EVENT_IS_LIVE = 1;
inline constexpr std::uint32_t CLAP_EVENT_DONT_RECORD = 2;

// Transport flags.
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_TEMPO = 1;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 2;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 4;
inline constexpr std::uint32_t CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 8;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_PLAYING = 16;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_RECORDING = 32;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_LOOP_ACTIVE = 64;
inline constexpr std::uint32_t CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 128;

// Note expression ids.
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_VOLUME = 0;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_PAN = 1;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_TUNING = 2;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_VIBRATO = 3;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_EXPRESSION = 4;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5;
inline constexpr std::int32_t CLAP_NOTE_EXPRESSION_PRESSURE = 6;

// Fixed 16-byte prefix of every event record; size lets a reader step over a record whose type it
// does not handle.
struct clap_event_header
{
    // Byte size of the whole record carrying this header, e.g. 40 for a note event, not the size
    // of the header alone.
    std::uint32_t size;
    // Frame offset of the event within the block being processed.
    std::uint32_t time;
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};
// 4 + 4 + 2 + 2 + 4 = 16 bytes with no padding, and alignment 4 because no member is wider, so
// every record's own fields start at offset 16.
static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4);
static_assert(offsetof(clap_event_header, size) == 0);
static_assert(offsetof(clap_event_header, time) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
static_assert(offsetof(clap_event_header, flags) == 12);

// Shared by note on, off, choke and end. key ends at byte 26, and six padding bytes move velocity
// to 32, giving 40 bytes in all.
struct clap_event_note
{
    clap_event_header header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};
static_assert(sizeof(clap_event_note) == 40 && alignof(clap_event_note) == 8);
static_assert(offsetof(clap_event_note, note_id) == 16);
static_assert(offsetof(clap_event_note, port_index) == 20);
static_assert(offsetof(clap_event_note, channel) == 22);
static_assert(offsetof(clap_event_note, key) == 24);
static_assert(offsetof(clap_event_note, velocity) == 32);

// expression_id comes first, so the note fields sit 4 bytes later than in clap_event_note; key
// ends at 30 and two padding bytes put value at 32, giving 40 bytes.
struct clap_event_note_expression
{
    clap_event_header header;
    std::int32_t expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
static_assert(sizeof(clap_event_note_expression) == 40 && alignof(clap_event_note_expression) == 8);
static_assert(offsetof(clap_event_note_expression, expression_id) == 16);
static_assert(offsetof(clap_event_note_expression, note_id) == 20);
static_assert(offsetof(clap_event_note_expression, port_index) == 24);
static_assert(offsetof(clap_event_note_expression, channel) == 26);
static_assert(offsetof(clap_event_note_expression, key) == 28);
static_assert(offsetof(clap_event_note_expression, value) == 32);

// param_id fills 16..20, four padding bytes align the 8-byte cookie at 24, key ends at 42, and six
// more padding bytes put value at 48, giving 56 bytes.
struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    // Opaque pointer the plug-in supplied in clap_param_info::cookie for this parameter; it is
    // handed back as is and never dereferenced by the host.
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};
static_assert(sizeof(clap_event_param_value) == 56 && alignof(clap_event_param_value) == 8);
static_assert(offsetof(clap_event_param_value, param_id) == 16);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, port_index) == 36);
static_assert(offsetof(clap_event_param_value, channel) == 38);
static_assert(offsetof(clap_event_param_value, key) == 40);
static_assert(offsetof(clap_event_param_value, value) == 48);

// Same layout as clap_event_param_value with amount in place of value, so code that reads
// param_id, cookie or the note fields can treat both records alike at those offsets.
struct clap_event_param_mod
{
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};
static_assert(sizeof(clap_event_param_mod) == 56 && alignof(clap_event_param_mod) == 8);
static_assert(offsetof(clap_event_param_mod, param_id) == 16);
static_assert(offsetof(clap_event_param_mod, cookie) == 24);
static_assert(offsetof(clap_event_param_mod, note_id) == 32);
static_assert(offsetof(clap_event_param_mod, port_index) == 36);
static_assert(offsetof(clap_event_param_mod, channel) == 38);
static_assert(offsetof(clap_event_param_mod, key) == 40);
static_assert(offsetof(clap_event_param_mod, amount) == 48);

// Carries only the parameter id; 16 + 4 = 20 bytes with alignment 4, which also shows that clap_id
// is 4 bytes wide.
struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};
static_assert(sizeof(clap_event_param_gesture) == 20 && alignof(clap_event_param_gesture) == 4);
static_assert(offsetof(clap_event_param_gesture, param_id) == 16);

// flags end at 20, and four padding bytes align song_pos_beats at 24; from there each position,
// tempo and loop field is 8 bytes (offsets 24, 32, up to 88), then bar_number and the two
// signature terms pack exactly into 96..104 with no tail padding.
struct clap_event_transport
{
    clap_event_header header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    // Meaningful only with CLAP_TRANSPORT_HAS_TIME_SIGNATURE set, e.g. tsig_num 6 and tsig_denom 8
    // for six-eight time.
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};
static_assert(sizeof(clap_event_transport) == 104 && alignof(clap_event_transport) == 8);
static_assert(offsetof(clap_event_transport, flags) == 16);
static_assert(offsetof(clap_event_transport, song_pos_beats) == 24);
static_assert(offsetof(clap_event_transport, song_pos_seconds) == 32);
static_assert(offsetof(clap_event_transport, tempo) == 40);
static_assert(offsetof(clap_event_transport, tempo_inc) == 48);
static_assert(offsetof(clap_event_transport, loop_start_beats) == 56);
static_assert(offsetof(clap_event_transport, loop_end_beats) == 64);
static_assert(offsetof(clap_event_transport, loop_start_seconds) == 72);
static_assert(offsetof(clap_event_transport, loop_end_seconds) == 80);
static_assert(offsetof(clap_event_transport, bar_start) == 88);
static_assert(offsetof(clap_event_transport, bar_number) == 96);
static_assert(offsetof(clap_event_transport, tsig_num) == 100);
static_assert(offsetof(clap_event_transport, tsig_denom) == 102);

// Three raw MIDI 1.0 bytes sit at 18..21; alignment 4 adds three tail bytes, so the size is 24
// rather than 21.
struct clap_event_midi
{
    clap_event_header header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};
static_assert(sizeof(clap_event_midi) == 24 && alignof(clap_event_midi) == 4);
static_assert(offsetof(clap_event_midi, port_index) == 16);
static_assert(offsetof(clap_event_midi, data) == 18);

// The message bytes are not inline: buffer is a const pointer to size bytes held elsewhere, so the
// record stays 40 bytes for any message length. Six padding bytes after port_index align buffer at
// 24, and four tail bytes follow size.
struct clap_event_midi_sysex
{
    clap_event_header header;
    std::uint16_t port_index;
    const std::uint8_t* buffer;
    std::uint32_t size;
};
static_assert(sizeof(clap_event_midi_sysex) == 40 && alignof(clap_event_midi_sysex) == 8);
static_assert(offsetof(clap_event_midi_sysex, port_index) == 16);
static_assert(offsetof(clap_event_midi_sysex, buffer) == 24);
static_assert(offsetof(clap_event_midi_sysex, size) == 32);

// Two padding bytes after port_index put the four 32-bit words at 20..36, giving 36 bytes with
// alignment 4.
struct clap_event_midi2
{
    clap_event_header header;
    std::uint16_t port_index;
    std::uint32_t data[4];
};
static_assert(sizeof(clap_event_midi2) == 36 && alignof(clap_event_midi2) == 4);
static_assert(offsetof(clap_event_midi2, port_index) == 16);
static_assert(offsetof(clap_event_midi2, data) == 20);

// Read-only indexed list: size and get receive the list itself so the implementation can reach its
// state through ctx. Valid indices run from 0 to size(list) - 1, and get returns a header that the
// reader casts by space_id and type.
struct clap_input_events
{
    // Opaque to the reader; only the list's own size and get functions use it.
    void* ctx;
    std::uint32_t (*size)(const clap_input_events* list);
    const clap_event_header* (*get)(const clap_input_events* list, std::uint32_t index);
};
static_assert(sizeof(clap_input_events) == 24 && alignof(clap_input_events) == 8);
static_assert(offsetof(clap_input_events, ctx) == 0);
static_assert(offsetof(clap_input_events, size) == 8);
static_assert(offsetof(clap_input_events, get) == 16);

// Send side: each try_push offers one event by its header, and a false return means it was not
// accepted, so callers check the result rather than assume delivery.
struct clap_output_events
{
    void* ctx;
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};
static_assert(sizeof(clap_output_events) == 16 && alignof(clap_output_events) == 8);
static_assert(offsetof(clap_output_events, ctx) == 0);
static_assert(offsetof(clap_output_events, try_push) == 8);

} // namespace vorn::wrapper::clap::abi

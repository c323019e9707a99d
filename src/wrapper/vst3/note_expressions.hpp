#pragma once

// The note expressions a plug-in with note input offers on its event bus, and how a host's
// expression value becomes a note message.

#include "midi/note_message.hpp"
#include "wrapper/vst3/abi/units.hpp"
#include "wrapper/vst3/note_on_memory.hpp"

#include <cstdint>
#include <optional>

namespace vorn::wrapper::vst3
{

// Volume, pan, tuning, vibrato, expression and brightness; the index is the type id.
inline constexpr abi::int32 NOTE_EXPRESSION_COUNT = 6;

// Fills the whole record (zeroed first) for the expression at `index` of event bus 0;
// kInvalidArgument for another bus, an index outside the table or a null record.
[[nodiscard]] abi::tresult note_expression_info(abi::int32 bus_index, abi::int32 index,
                                                abi::NoteExpressionTypeInfo* info);

// The message for an expression value of the note `note_id`, with key and channel from its
// note-on; nothing for a note id no remembered note-on carries or an unknown type. Volume 0..1
// becomes a gain of 0..4 (0.25 is unity), pan −1..1, tuning ±120 semitones around 0.5.
[[nodiscard]] std::optional<midi::NoteMessage>
translate_note_expression(const NoteOnMemory& memory, abi::NoteExpressionTypeID type,
                          std::int32_t note_id, double value, std::uint32_t sample_offset);

} // namespace vorn::wrapper::vst3

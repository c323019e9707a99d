#pragma once

#include "midi/note_message.hpp"
#include "wrapper/clap/abi/events.hpp"

#include <cstdint>
#include <optional>

namespace vorn::wrapper::clap
{

// The note message a host's note, note-expression, MIDI or MIDI system-exclusive event of the core
// space stands for, stamped with `sample_offset`; nothing for every other event, for a note end,
// an unknown expression, a record too small for its type, and MIDI that does not decode (raw MIDI
// keeps only key on, key off and key pressure). A system-exclusive event without a buffer is a
// fatal error. Audio or main thread; never allocates unless it fails.
[[nodiscard]] std::optional<midi::NoteMessage>
note_message_from_event(const abi::clap_event_header& event, std::uint32_t sample_offset);

// The note-end event that tells the host a voice of the plug-in has finished: `message` is the
// plug-in's VoiceEnded, `start` the start of the sub-block it was sent in and `frames` the frame
// count of the call (0 in the parameter flush), which the event's time does not reach.
[[nodiscard]] abi::clap_event_note note_end_event(const midi::NoteMessage& message,
                                                  std::uint32_t start, std::uint32_t frames);

} // namespace vorn::wrapper::clap

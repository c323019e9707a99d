#pragma once

// How one event of the host's input event list becomes a note message.

#include "midi/note_message.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/note_on_memory.hpp"

#include <cstdint>
#include <optional>

namespace vorn::wrapper::vst3
{

// The message for `event` of a block of `num_samples` samples, or nothing for an event that
// carries no note data the plug-in takes. The offset is read as unsigned and clamped to the last
// sample (so a negative offset lands there; 0 for an empty block). A note-on is remembered in
// `memory` for the note expressions that follow it. Fatal for system-exclusive data without
// bytes. Audio thread; allocates nothing.
[[nodiscard]] std::optional<midi::NoteMessage>
translate_event(const abi::Event& event, std::uint32_t num_samples, NoteOnMemory& memory);

} // namespace vorn::wrapper::vst3

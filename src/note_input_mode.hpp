#pragma once

#include <cstdint>

namespace vorn
{

// Which note input a plug-in takes.
enum class NoteInputMode : std::uint8_t
{
    // No note port or event bus is offered; incoming note data is dropped.
    NoNotes,
    // Note on/off, polyphonic pressure and per-note expressions.
    BasicNotes,
};

} // namespace vorn

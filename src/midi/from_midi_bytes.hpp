#pragma once

#include "midi/note_message.hpp"

#include <cstdint>
#include <span>
#include <variant>

namespace vorn::midi
{

// Why a MIDI message was not decoded: the high nibble of its status byte (status AND 0xF0), or 0
// when there were no bytes.
struct MidiDecodeFailure
{
    std::uint8_t status_kind = 0;

    friend constexpr bool operator==(const MidiDecodeFailure&, const MidiDecodeFailure&) = default;
};

// Decodes one MIDI channel message (status byte first; running status is not supported). Only the
// first three bytes are read; data bytes are taken as they are. Any thread; never allocates.
[[nodiscard]] std::variant<NoteMessage, MidiDecodeFailure>
from_midi_bytes(std::uint32_t sample_offset, std::span<const std::uint8_t> bytes);

} // namespace vorn::midi

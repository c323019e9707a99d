#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vorn::wrapper::vst3
{

// Key and channel of a remembered note-on.
struct NoteOnEntry
{
    std::int32_t note_id = 0;
    std::uint8_t key = 0;
    std::uint8_t channel = 0;
    friend bool operator==(const NoteOnEntry&, const NoteOnEntry&) = default;
};

// The last 32 note-ons of an instance, so that note expressions, which carry only a note id, find
// the key and channel they address. Each note-on overwrites the oldest entry; nothing is ever
// cleared. Audio thread; allocates nothing.
class NoteOnMemory
{
public:
    static constexpr std::size_t SIZE = 32;

    void remember(std::int32_t note_id, std::uint8_t key, std::uint8_t channel) noexcept
    {
        entries_[write_index_] = {note_id, key, channel};
        written_[write_index_] = true;
        write_index_ = (write_index_ + 1) % SIZE;
    }

    // The first written entry, in slot order, with this note id.
    [[nodiscard]] std::optional<NoteOnEntry> find(std::int32_t note_id) const noexcept
    {
        for (std::size_t i = 0; i < SIZE; ++i)
        {
            // A slot no note-on has written yet matches nothing, not even note id 0.
            if (written_[i] && entries_[i].note_id == note_id)
            {
                return entries_[i];
            }
        }
        return std::nullopt;
    }

private:
    std::array<NoteOnEntry, SIZE> entries_{};
    std::array<bool, SIZE> written_{};
    std::size_t write_index_ = 0;
};

} // namespace vorn::wrapper::vst3

#pragma once

#include "midi/note_message.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace vorn::wrapper::vst3
{

// The note messages of one host block, ordered by sample offset for the sub-block walk, which
// merges them with the parameter changes (at equal offsets the changes come first). Room for
// CAPACITY messages is reserved once; only a block with more grows it.
class NoteEventList
{
public:
    static constexpr std::size_t CAPACITY = 4096;

    NoteEventList() { notes_.reserve(CAPACITY); }

    void clear() noexcept { notes_.clear(); }
    void add(const midi::NoteMessage& note) { notes_.push_back(note); }
    // Stable by sample offset: messages with equal offsets keep the order they were added in.
    void sort() noexcept;

    [[nodiscard]] std::span<const midi::NoteMessage> notes() const { return notes_; }

private:
    std::vector<midi::NoteMessage> notes_;
};

} // namespace vorn::wrapper::vst3

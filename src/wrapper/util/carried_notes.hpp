#pragma once

#include "midi/note_message.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace vorn::wrapper::util
{

// The note messages a wrapper holds back for a later block, in the order they came: those of an
// event that falls into the next sub-block of the call, and those that came where no block ran
// (a process call without samples or output buffers, the CLAP parameter flush), which the next
// block that runs gets at its start. The room is reserved at construction and never grows. When
// it is full, a release (key off, choke) takes the place of the oldest message that is not one
// and anything else is dropped: what is lost never leaves a note sounding. Audio thread (or the
// thread of the CLAP parameter flush); never allocates after construction.
class CarriedNotes
{
public:
    explicit CarriedNotes(std::size_t capacity);

    // Holds `message` after the messages held already; when full, as described above.
    void keep(const midi::NoteMessage& message) noexcept;
    [[nodiscard]] std::span<const midi::NoteMessage> messages() const noexcept { return messages_; }
    [[nodiscard]] bool empty() const noexcept { return messages_.empty(); }
    void clear() noexcept { messages_.clear(); }
    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

private:
    std::vector<midi::NoteMessage> messages_;
    std::size_t capacity_;
};

} // namespace vorn::wrapper::util

#pragma once

#include "midi/note_message.hpp"

#include <atomic>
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
// and anything else is dropped: what is lost never leaves a note sounding. A reset of the
// plug-in's voices, on whichever thread, forgets what is held: no note held back before it
// starts a voice after it. Audio thread (or the thread of the CLAP parameter flush) but for
// forget; never allocates after construction.
class CarriedNotes
{
public:
    explicit CarriedNotes(std::size_t capacity);
    CarriedNotes(const CarriedNotes&) = delete;
    CarriedNotes& operator=(const CarriedNotes&) = delete;

    // Holds `message` after the messages held already; when full, as described above.
    void keep(const midi::NoteMessage& message) noexcept;
    // The messages held, oldest first.
    [[nodiscard]] std::span<const midi::NoteMessage> held() noexcept;
    void clear() noexcept { messages_.clear(); }
    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
    // Any thread, without waiting: the messages held now are dropped before the store is used
    // next, so a reset on another thread than the audio thread's needs no borrow of it.
    void forget() noexcept { forget_.store(true, std::memory_order_release); }

private:
    // Drops the messages when a forget came since the last use.
    void settle() noexcept;

    std::vector<midi::NoteMessage> messages_;
    std::size_t capacity_;
    std::atomic<bool> forget_{false};
};

} // namespace vorn::wrapper::util

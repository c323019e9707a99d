#include "wrapper/util/carried_notes.hpp"

#include <algorithm>

namespace vorn::wrapper::util
{
namespace
{

// A message whose loss could leave a voice sounding.
bool ends_a_note(const midi::NoteMessage& message)
{
    return message.kind == midi::NoteKind::KeyOff || message.kind == midi::NoteKind::KeyChoke;
}

} // namespace

CarriedNotes::CarriedNotes(std::size_t capacity) : capacity_(capacity)
{
    messages_.reserve(capacity);
}

void CarriedNotes::settle() noexcept
{
    // Acquire pairs with forget's release; the relaxed look first keeps the common case a load.
    if (forget_.load(std::memory_order_relaxed) &&
        forget_.exchange(false, std::memory_order_acquire))
    {
        messages_.clear();
    }
}

std::span<const midi::NoteMessage> CarriedNotes::held() noexcept
{
    settle();
    return messages_;
}

void CarriedNotes::keep(const midi::NoteMessage& message) noexcept
{
    settle();
    if (messages_.size() < capacity_)
    {
        messages_.push_back(message);
        return;
    }
    if (!ends_a_note(message))
    {
        return;
    }
    const auto replaced =
        std::find_if(messages_.begin(), messages_.end(),
                     [](const midi::NoteMessage& held) { return !ends_a_note(held); });
    if (replaced == messages_.end())
    {
        return;
    }
    // Erasing moves the later messages up within the reserved room; the order stays.
    messages_.erase(replaced);
    messages_.push_back(message);
}

} // namespace vorn::wrapper::util

#include "wrapper/vst3/note_event_list.hpp"

namespace vorn::wrapper::vst3
{

void NoteEventList::sort() noexcept
{
    // Insertion sort: stable, allocation-free, and linear on what hosts send (events in time
    // order).
    for (std::size_t i = 1; i < notes_.size(); ++i)
    {
        const midi::NoteMessage note = notes_[i];
        std::size_t j = i;
        while (j > 0 && notes_[j - 1].sample_offset > note.sample_offset)
        {
            notes_[j] = notes_[j - 1];
            --j;
        }
        notes_[j] = note;
    }
}

} // namespace vorn::wrapper::vst3

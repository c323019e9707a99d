// ClapInstanceBase: the note messages held back from the plug-in for a later block. An event
// listed before a splitting event of the same time falls into the next sub-block, and notes that
// come where no block runs (a call without samples or output buffers, the parameter flush) go to
// the next block that runs: none is lost, whatever order the host lists events of one time in.

#include "wrapper/clap/clap_instance_base.hpp"

namespace vorn::wrapper::clap
{

bool ClapInstanceBase::start_note_input(bool fresh)
{
    const auto input = note_input_.borrow_mut();
    if (fresh)
    {
        input->clear();
    }
    const std::span<const midi::NoteMessage> carried = carried_notes_.held();
    if (carried.empty())
    {
        return false;
    }
    for (const midi::NoteMessage& message : carried)
    {
        input->push_back(message);
    }
    carried_notes_.clear();
    return true;
}

void ClapInstanceBase::hold_back_notes(std::optional<std::uint32_t> length)
{
    const auto input = note_input_.borrow_mut();
    if (input->size() == 0)
    {
        return;
    }
    input->take_out_if(
        [&](const midi::NoteMessage& message)
        {
            if (length && message.sample_offset < *length)
            {
                return false;
            }
            midi::NoteMessage later = message;
            later.sample_offset = length ? message.sample_offset - *length : 0;
            carried_notes_.keep(later);
            return true;
        });
}

} // namespace vorn::wrapper::clap

#include "wrapper/clap/host_gate.hpp"

#include <thread>

namespace vorn::wrapper::clap
{

HostGate::Pass::Pass(HostGate& gate) noexcept
    : gate_(gate),
      // Counted before the closed bit is looked at: close either sees this pass and waits for it,
      // or set the bit first, and then this pass sees it.
      open_((gate.state_.fetch_add(1) & closed_bit) == 0), slot_(no_slot)
{
    // The holder is recorded after the count: close counts a pass whose slot it does not see yet
    // as another thread's and waits for it, which is right, since the closing thread's own passes
    // are complete when it closes.
    const pthread_t self = pthread_self();
    for (std::size_t i = 0; i < holder_slots; ++i)
    {
        pthread_t free_slot{};
        if (gate.holders_[i].compare_exchange_strong(free_slot, self))
        {
            slot_ = i;
            break;
        }
    }
}

HostGate::Pass::~Pass()
{
    if (slot_ != no_slot)
    {
        gate_.holders_[slot_].store(pthread_t{});
    }
    gate_.state_.fetch_sub(1);
}

void HostGate::close() noexcept
{
    state_.fetch_or(closed_bit);
    const pthread_t self = pthread_self();
    // The posts under way only ask the host something short (its thread check, request_callback).
    while (true)
    {
        std::uint32_t own = 0;
        for (const std::atomic<pthread_t>& holder : holders_)
        {
            own += pthread_equal(holder.load(), self) != 0 ? 1 : 0;
        }
        if ((state_.load() & ~closed_bit) <= own)
        {
            return;
        }
        std::this_thread::yield();
    }
}

bool HostGate::closed() const noexcept
{
    return (state_.load() & closed_bit) != 0;
}

} // namespace vorn::wrapper::clap

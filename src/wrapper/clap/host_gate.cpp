#include "wrapper/clap/host_gate.hpp"

#include <thread>

namespace vorn::wrapper::clap
{

HostGate::Pass::Pass(HostGate& gate) noexcept
    : gate_(gate),
      // Counted before the closed bit is looked at: close either sees this pass and waits for it,
      // or set the bit first, and then this pass sees it.
      open_((gate.state_.fetch_add(1) & closed_bit) == 0)
{
}

HostGate::Pass::~Pass()
{
    gate_.state_.fetch_sub(1);
}

void HostGate::close() noexcept
{
    state_.fetch_or(closed_bit);
    // The posts under way only ask the host something short (its thread check, request_callback).
    while ((state_.load() & ~closed_bit) != 0)
    {
        std::this_thread::yield();
    }
}

bool HostGate::closed() const noexcept
{
    return (state_.load() & closed_bit) != 0;
}

} // namespace vorn::wrapper::clap

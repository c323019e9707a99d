#pragma once

#include <atomic>
#include <cstdint>

namespace vorn::wrapper::clap
{

// The plug-in's latency as CLAP lets a host learn it. The host may hear of a new latency only
// inside activate; an activated instance asks the host for a restart instead, and a change while
// deactivated waits for the next activate. So the tracker keeps, beside the latency itself,
// whether the instance is activated and the latency the host last heard.
class LatencyTracker
{
public:
    // Any thread; never allocates. Swaps in a reported latency; true when it differs from the
    // one before.
    [[nodiscard]] bool report(std::uint32_t samples)
    {
        return samples_.exchange(samples) != samples;
    }
    // Any thread.
    [[nodiscard]] std::uint32_t samples() const { return samples_.load(); }

    // Main thread, inside activate once configure has reported: true when the host has not yet
    // heard the current latency (it must be told now); from then on it counts as heard.
    [[nodiscard]] bool take_unheard();

    // Main thread: activate (with its result) and deactivate.
    void set_activated(bool activated) { activated_.store(activated); }
    [[nodiscard]] bool activated() const { return activated_.load(); }

private:
    std::atomic<std::uint32_t> samples_{0};
    // A new instance reports 0 samples, so that is what the host knows before it is told.
    std::uint32_t heard_ = 0;
    std::atomic<bool> activated_{false};
};

} // namespace vorn::wrapper::clap

/*
 * Marks the current latency as heard and says whether the host still had to be told.
 */
#include "wrapper/clap/latency_tracker.hpp"

namespace vorn::wrapper::clap
{

bool LatencyTracker::take_unheard()
{
    const std::uint32_t current = samples_.load();
    if (current == heard_)
    {
        return false;
    }
    heard_ = current;
    return true;
}

} // namespace vorn::wrapper::clap

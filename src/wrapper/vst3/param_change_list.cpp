/*
 * Collects one block's parameter points, clamping each offset into the block, and sorts them
 * stably by timing.
 */
#include "wrapper/vst3/param_change_list.hpp"

#include <algorithm>

namespace vorn::wrapper::vst3
{

void ParamChangeList::add(abi::int32 offset, abi::int32 num_samples, std::uint32_t hash,
                          double value)
{
    // Example: a 512-sample block gives last sample 511. Offset 600 becomes 511, and offset −1,
    // read as 4294967295, also becomes 511. A block of 0 samples puts every point at 0.
    const auto last_sample = static_cast<std::uint32_t>(std::max(num_samples - 1, 0));
    const auto timing = std::min(static_cast<std::uint32_t>(offset), last_sample);
    changes_.push_back({timing, hash, static_cast<float>(value)});
}

void ParamChangeList::sort() noexcept
{
    // Insertion sort: stable, allocation-free, and fast on what hosts send (each queue is
    // already in time order).
    for (std::size_t i = 1; i < changes_.size(); ++i)
    {
        if (changes_[i - 1].timing <= changes_[i].timing)
        {
            continue;
        }
        const ParamChange change = changes_[i];
        std::size_t j = i;
        while (j > 0 && changes_[j - 1].timing > change.timing)
        {
            changes_[j] = changes_[j - 1];
            --j;
        }
        changes_[j] = change;
    }
}

} // namespace vorn::wrapper::vst3

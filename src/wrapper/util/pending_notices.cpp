#include "wrapper/util/pending_notices.hpp"

namespace vorn::wrapper::util
{

PendingNotices::PendingNotices(std::span<const std::uint32_t> hashes)
    : hashes_(hashes.begin(), hashes.end()),
      changes_(std::make_unique<std::atomic<std::uint8_t>[]>(hashes.size()))
{
    index_by_hash_.reserve(hashes_.size());
    for (std::size_t i = 0; i < hashes_.size(); ++i)
    {
        index_by_hash_.insert_or_assign(hashes_[i], i);
    }
}

bool PendingNotices::add_host(std::uint32_t bits) noexcept
{
    return (host_.fetch_or(bits) & bits) != bits;
}

bool PendingNotices::add_parameter(std::uint32_t hash, Change change) noexcept
{
    const auto found = index_by_hash_.find(hash);
    if (found == index_by_hash_.end())
    {
        return false;
    }
    if ((changes_[found->second].fetch_or(change) & change) != 0)
    {
        return false;
    }
    // After the parameter's flag: a taker that clears this has the flag to see, or sees this set
    // again for its next pass.
    any_parameter_.store(true);
    return true;
}

bool PendingNotices::add_all_parameters() noexcept
{
    return !all_parameters_.exchange(true);
}

std::uint32_t PendingNotices::take_host() noexcept
{
    return host_.exchange(0);
}

} // namespace vorn::wrapper::util

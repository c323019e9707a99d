#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace vorn::wrapper::util
{

// What the main thread still has to pass on, kept as flags rather than as queued tasks: the
// notices the host must get (bits a wrapper defines: a latency change, a restart, a rescan), and
// for an open editor which parameters changed their value or modulation and whether all of them
// did. Any thread sets a flag without waiting or allocating; the main thread takes them. However
// much changes while the main thread is busy, each notice waits once, none is ever dropped, and a
// parameter that changed many times is told once, with its value at that time.
class PendingNotices
{
public:
    // What changed of one parameter; bits.
    enum Change : std::uint8_t
    {
        Value = 1,
        Modulation = 2,
    };

    // For the parameters `hashes` names, in the host's order; allocates once, here.
    explicit PendingNotices(std::span<const std::uint32_t> hashes);
    PendingNotices(const PendingNotices&) = delete;
    PendingNotices& operator=(const PendingNotices&) = delete;

    // Any thread; never waits, never allocates. Each answers true when the notice was not pending
    // yet: the caller then asks for a main-thread pass that takes it (the flag set before the
    // answer, so that pass sees it). A hash of no parameter adds nothing.
    [[nodiscard]] bool add_host(std::uint32_t bits) noexcept;
    [[nodiscard]] bool add_parameter(std::uint32_t hash, Change change) noexcept;
    [[nodiscard]] bool add_all_parameters() noexcept;

    // Main thread: takes the host notices (their bits, 0 for none), leaving none pending.
    [[nodiscard]] std::uint32_t take_host() noexcept;
    // Main thread: takes the editor notices: whether all parameters changed; then `each(hash,
    // changes)` for every parameter with changes pending, in the host's order.
    template <class Each>
    bool take_parameters(Each&& each);

private:
    std::atomic<std::uint32_t> host_{0};
    std::atomic<bool> all_parameters_{false};
    // Set after a parameter's flag: a taker that finds it clear has no parameter flags to look at.
    std::atomic<bool> any_parameter_{false};
    std::vector<std::uint32_t> hashes_;
    std::unordered_map<std::uint32_t, std::size_t> index_by_hash_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> changes_;
};

template <class Each>
bool PendingNotices::take_parameters(Each&& each)
{
    const bool all = all_parameters_.exchange(false);
    if (any_parameter_.exchange(false))
    {
        for (std::size_t i = 0; i < hashes_.size(); ++i)
        {
            if (const std::uint8_t changes = changes_[i].exchange(0); changes != 0)
            {
                each(hashes_[i], changes);
            }
        }
    }
    return all;
}

} // namespace vorn::wrapper::util

#include "wrapper/util/state_handover.hpp"

namespace vorn::wrapper::util
{

StateHandover::Taken::~Taken()
{
    if (state_ != nullptr)
    {
        // Release pairs with the acquire wait in hand_over: the editor's thread frees or changes
        // the state only after every read of it here.
        handover_.done_.store(true, std::memory_order_release);
        handover_.done_.notify_one();
    }
}

bool StateHandover::hand_over(const state::PluginState& state, const std::atomic<bool>& processing)
{
    const std::lock_guard lock(senders_);
    while (processing.load())
    {
        // Relaxed here and in take: a look that got hold of the channel's lock during the offer
        // counted before it took that lock, and send_for takes the same lock after it; a look
        // that found the lock busy may go unseen, and then the state is applied here, which is
        // safe at any time.
        const std::uint64_t looks_before = looks_.load(std::memory_order_relaxed);
        if (!offers_.send_for(&state, offer_timeout))
        {
            done_.wait(false, std::memory_order_acquire);
            // Relaxed: the next hand-over's offer, made under the channel's lock after this,
            // orders it before the audio thread's next store.
            done_.store(false, std::memory_order_relaxed);
            return true;
        }
        if (looks_.load(std::memory_order_relaxed) == looks_before)
        {
            return false;
        }
    }
    return false;
}

StateHandover::Taken StateHandover::take()
{
    looks_.fetch_add(1, std::memory_order_relaxed);
    const std::optional<const state::PluginState*> offered = offers_.try_recv();
    return Taken(*this, offered ? *offered : nullptr);
}

} // namespace vorn::wrapper::util

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn::util
{

// A channel without room for messages (capacity 0): a send completes only when a receiver takes
// the value. Senders offer with a time-out and get the value back when nobody took it; the receiver
// only looks, never waits, and gives up when the channel's lock is busy, so the audio thread can
// poll it after every block.
template <typename T>
class RendezvousChannel
{
public:
    RendezvousChannel() = default;
    RendezvousChannel(const RendezvousChannel&) = delete;
    RendezvousChannel& operator=(const RendezvousChannel&) = delete;

    // Offers `value` for at most `timeout`. Nothing when it was taken; otherwise the value back.
    // Concurrent senders offer one after the other; the wait for the turn counts in the time-out.
    [[nodiscard]] std::optional<T> send_for(T value, std::chrono::nanoseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [&] { return !offer_.has_value(); }))
        {
            return value;
        }
        offer_.emplace(std::move(value));
        const std::uint64_t ticket = ++offers_;
        changed_.wait_until(lock, deadline, [&] { return taken_ >= ticket; });
        if (taken_ >= ticket)
        {
            return std::nullopt;
        }
        std::optional<T> back = std::move(offer_);
        offer_.reset();
        lock.unlock();
        changed_.notify_all();
        return back;
    }

    // Takes a value that a sender is offering right now. Never waits: a busy lock counts as no
    // offer. Wakes the sender, which is one system call, only when it took something.
    [[nodiscard]] std::optional<T> try_recv()
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || !offer_.has_value())
        {
            return std::nullopt;
        }
        std::optional<T> value = std::move(offer_);
        offer_.reset();
        taken_ = offers_;
        lock.unlock();
        changed_.notify_all();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> offer_;
    // Numbers the offers, so a sender knows its own value was the one taken.
    std::uint64_t offers_ = 0;
    std::uint64_t taken_ = 0;
};

} // namespace vorn::util

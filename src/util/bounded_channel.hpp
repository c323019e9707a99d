#pragma once

#include "vorn_log/fatal.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::util
{

template <typename T>
class Sender;
template <typename T>
class Receiver;

template <typename T>
struct Channel
{
    Sender<T> sender;
    Receiver<T> receiver;
};

// A bounded multi-producer, single-consumer channel. The ring is allocated here, once; sending and
// receiving never allocate (beyond what moving a T does). `capacity` must be at least 1.
template <typename T>
[[nodiscard]] Channel<T> make_bounded_channel(std::size_t capacity);

enum class SendStatus
{
    Sent,
    Full,         // try_send only: the channel held `capacity` messages
    TimedOut,     // send_for only
    Disconnected, // the receiver is gone
};

// The sending side (a default-constructed one is unusable until assigned). Copies share the
// channel; when the last sender is gone the receiver sees the end of the channel after the queued
// messages.
template <typename T>
class Sender
{
public:
    Sender() = default;
    Sender(const Sender& other) : shared_(other.shared_) { add_sender(); }
    Sender& operator=(const Sender& other)
    {
        Sender copy(other);
        std::swap(shared_, copy.shared_);
        return *this;
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender&& other) noexcept
    {
        Sender moved(std::move(other));
        std::swap(shared_, moved.shared_);
        return *this;
    }
    ~Sender() { drop_sender(); }

    // Blocks while the channel is full. False (and the message dropped) when the receiver is gone.
    [[nodiscard]] bool send(T value)
    {
        std::unique_lock lock(shared_->mutex);
        shared_->not_full.wait(lock, [&] { return shared_->receiver_gone || !shared_->full(); });
        if (shared_->receiver_gone)
        {
            return false;
        }
        push(lock, std::move(value));
        return true;
    }

    // Never waits for room (it may wait briefly for the channel's lock).
    [[nodiscard]] SendStatus try_send(T value)
    {
        std::unique_lock lock(shared_->mutex);
        if (shared_->receiver_gone)
        {
            return SendStatus::Disconnected;
        }
        if (shared_->full())
        {
            return SendStatus::Full;
        }
        push(lock, std::move(value));
        return SendStatus::Sent;
    }

    // Waits at most `timeout` for room.
    [[nodiscard]] SendStatus send_for(T value, std::chrono::nanoseconds timeout)
    {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->not_full.wait_for(lock, timeout,
                                        [&] { return shared_->receiver_gone || !shared_->full(); }))
        {
            return SendStatus::TimedOut;
        }
        if (shared_->receiver_gone)
        {
            return SendStatus::Disconnected;
        }
        push(lock, std::move(value));
        return SendStatus::Sent;
    }

private:
    friend Channel<T> make_bounded_channel<T>(std::size_t);

    void push(std::unique_lock<std::mutex>& lock, T value)
    {
        shared_->slots[(shared_->head + shared_->count) % shared_->slots.size()].emplace(
            std::move(value));
        ++shared_->count;
        lock.unlock();
        shared_->not_empty.notify_one();
    }

    void add_sender()
    {
        if (shared_)
        {
            const std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
    }

    void drop_sender()
    {
        if (!shared_)
        {
            return;
        }
        bool last = false;
        {
            const std::lock_guard lock(shared_->mutex);
            last = --shared_->senders == 0;
        }
        if (last)
        {
            shared_->not_empty.notify_all();
        }
        shared_.reset();
    }

    std::shared_ptr<typename Receiver<T>::Shared> shared_;
};

// The receiving side. Dropping it makes every later send fail and drops what was queued.
template <typename T>
class Receiver
{
public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept
    {
        Receiver moved(std::move(other));
        std::swap(shared_, moved.shared_);
        return *this;
    }
    ~Receiver()
    {
        if (!shared_)
        {
            return;
        }
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->receiver_gone = true;
            for (auto& slot : shared_->slots)
            {
                slot.reset();
            }
            shared_->count = 0;
        }
        shared_->not_full.notify_all();
    }

    // Waits for the next message; nothing once every sender is gone and the queue is empty.
    [[nodiscard]] std::optional<T> recv()
    {
        std::unique_lock lock(shared_->mutex);
        shared_->not_empty.wait(lock, [&] { return shared_->count > 0 || shared_->senders == 0; });
        return pop(lock);
    }

    // Never waits for a message.
    [[nodiscard]] std::optional<T> try_recv()
    {
        std::unique_lock lock(shared_->mutex);
        return pop(lock);
    }

    struct Shared
    {
        explicit Shared(std::size_t capacity) : slots(capacity) {}
        bool full() const { return count == slots.size(); }

        std::mutex mutex;
        std::condition_variable not_empty;
        std::condition_variable not_full;
        std::vector<std::optional<T>> slots;
        std::size_t head = 0;
        std::size_t count = 0;
        std::size_t senders = 1;
        bool receiver_gone = false;
    };

private:
    friend Channel<T> make_bounded_channel<T>(std::size_t);

    std::optional<T> pop(std::unique_lock<std::mutex>& lock)
    {
        if (shared_->count == 0)
        {
            return std::nullopt;
        }
        std::optional<T> value = std::move(shared_->slots[shared_->head]);
        shared_->slots[shared_->head].reset();
        shared_->head = (shared_->head + 1) % shared_->slots.size();
        --shared_->count;
        lock.unlock();
        shared_->not_full.notify_one();
        return value;
    }

    std::shared_ptr<Shared> shared_;
};

template <typename T>
Channel<T> make_bounded_channel(std::size_t capacity)
{
    if (capacity == 0)
    {
        vorn::fatal("A bounded channel needs room for at least one message");
    }
    auto shared = std::make_shared<typename Receiver<T>::Shared>(capacity);
    Channel<T> channel;
    channel.sender.shared_ = shared;
    channel.receiver.shared_ = std::move(shared);
    return channel;
}

} // namespace vorn::util

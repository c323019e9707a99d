#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vorn::util
{

// A record shared between threads that no single atomic instruction covers (a layout, a setup, an
// optional value). It is a sequence lock over atomic words: a writer makes the sequence odd, stores
// the words and makes it even again; a reader copies the words and retries when the sequence was
// odd or moved meanwhile. Readers therefore never take a lock and never wait on a suspended
// thread's mutex, which matters because the audio thread reads these cells on every block; a read
// only repeats while a write (a copy of a few words) is in progress. Writers exclude each other by
// claiming the odd sequence number. Every access to the shared words is atomic, so the scheme has
// no data race in the language's sense.
template <typename T>
requires std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>
class AtomicCell
{
public:
    AtomicCell() : AtomicCell(T{}) {}
    explicit AtomicCell(const T& value) { store_words(value); }
    AtomicCell(const AtomicCell&) = delete;
    AtomicCell& operator=(const AtomicCell&) = delete;

    // Any thread; never blocks on another thread's lock and never allocates.
    [[nodiscard]] T load() const
    {
        std::array<std::uint64_t, word_count> copy{};
        for (;;)
        {
            // Acquire pairs with the release that ends a write.
            const std::uint64_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1) != 0)
            {
                continue;
            }
            // Acquire word loads keep the second sequence load behind them and pair with the
            // writer's release word stores: a reader that sees a new word also sees the odd
            // sequence number stored before it.
            for (std::size_t i = 0; i < word_count; ++i)
            {
                copy[i] = words_[i].load(std::memory_order_acquire);
            }
            if (sequence_.load(std::memory_order_relaxed) == before)
            {
                break;
            }
        }
        T value;
        std::memcpy(static_cast<void*>(&value), copy.data(), sizeof(T));
        return value;
    }

    // Any thread; concurrent writers take turns. Never allocates.
    void store(const T& value)
    {
        const std::uint64_t sequence = begin_write();
        store_words(value);
        end_write(sequence);
    }

    // Stores `value` and returns the previous value, as one step for other writers.
    T swap(const T& value)
    {
        const std::uint64_t sequence = begin_write();
        std::array<std::uint64_t, word_count> copy{};
        for (std::size_t i = 0; i < word_count; ++i)
        {
            copy[i] = words_[i].load(std::memory_order_relaxed);
        }
        store_words(value);
        end_write(sequence);
        T previous;
        std::memcpy(static_cast<void*>(&previous), copy.data(), sizeof(T));
        return previous;
    }

private:
    static constexpr std::size_t word_count = (sizeof(T) + 7) / 8;

    // Claims the odd sequence number; returns the even number it replaced.
    std::uint64_t begin_write()
    {
        std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((sequence & 1) != 0)
            {
                sequence = sequence_.load(std::memory_order_relaxed);
                continue;
            }
            // Acquire pairs with the release that ended the previous write.
            if (sequence_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            {
                break;
            }
        }
        return sequence;
    }

    void end_write(std::uint64_t sequence)
    {
        // Release pairs with the reader's first acquire load.
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    void store_words(const T& value)
    {
        std::array<std::uint64_t, word_count> copy{};
        std::memcpy(copy.data(), &value, sizeof(T));
        for (std::size_t i = 0; i < word_count; ++i)
        {
            // Release keeps the odd sequence number ahead of the word (see load).
            words_[i].store(copy[i], std::memory_order_release);
        }
    }

    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, word_count> words_{};
};

} // namespace vorn::util

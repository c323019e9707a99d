#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace vorn::event_loop
{

// A bounded multi-producer queue of small trivially copyable values: a ring of CAPACITY cells,
// each with a sequence number that says whether it is free for the producer of a given position
// or filled for the consumer of it (the classic bounded ring of D. Vyukov). Storage is
// allocated once at construction; pushing and popping never wait, lock or allocate.
template <class T, std::size_t CAPACITY>
class BoundedTaskQueue
{
    static_assert(CAPACITY >= 2 && (CAPACITY & (CAPACITY - 1)) == 0, "a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BoundedTaskQueue() : cells_(std::make_unique<Cell[]>(CAPACITY))
    {
        for (std::size_t i = 0; i < CAPACITY; ++i)
        {
            cells_[i].sequence.store(i, std::memory_order_relaxed);
        }
    }
    BoundedTaskQueue(const BoundedTaskQueue&) = delete;
    BoundedTaskQueue& operator=(const BoundedTaskQueue&) = delete;

    // Any thread. False when CAPACITY values are queued.
    [[nodiscard]] bool try_push(const T& value) noexcept
    {
        std::size_t position = push_position_.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        while (true)
        {
            cell = &cells_[position & MASK];
            // Acquire pairs with the consumer's release: the cell is free for this position.
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
            const auto difference =
                static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
            if (difference == 0)
            {
                if (push_position_.compare_exchange_weak(position, position + 1,
                                                         std::memory_order_relaxed))
                {
                    break;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = push_position_.load(std::memory_order_relaxed);
            }
        }
        cell->value = value;
        // Release pairs with the consumer's acquire: the value is written.
        cell->sequence.store(position + 1, std::memory_order_release);
        return true;
    }

    // Any thread. False when nothing is queued.
    [[nodiscard]] bool try_pop(T& value) noexcept
    {
        std::size_t position = pop_position_.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        while (true)
        {
            cell = &cells_[position & MASK];
            // Acquire pairs with the producer's release: the value is complete.
            const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
            const auto difference =
                static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1);
            if (difference == 0)
            {
                if (pop_position_.compare_exchange_weak(position, position + 1,
                                                        std::memory_order_relaxed))
                {
                    break;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = pop_position_.load(std::memory_order_relaxed);
            }
        }
        value = cell->value;
        // Release pairs with a producer's acquire: the cell is free for the next lap.
        cell->sequence.store(position + CAPACITY, std::memory_order_release);
        return true;
    }

private:
    static constexpr std::size_t MASK = CAPACITY - 1;

    struct Cell
    {
        std::atomic<std::size_t> sequence{0};
        T value{};
    };

    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> push_position_{0};
    alignas(64) std::atomic<std::size_t> pop_position_{0};
};

} // namespace vorn::event_loop

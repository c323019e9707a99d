#pragma once

#include "vorn_log/fatal.hpp"

#include <atomic>
#include <cstdint>
#include <utility>

namespace vorn::util
{

// A value that hands out either any number of shared borrows or one exclusive borrow at a time,
// and treats a conflicting borrow as a fatal error ("already mutably borrowed", "already
// immutably borrowed") instead of waiting. The borrow state is one atomic, so a borrow never
// blocks and the cell may be borrowed from different threads (the wrappers rely on the hosts never
// overlapping such borrows; when they do, the fatal error reports it).
template <typename T>
class BorrowCell
{
public:
    class Ref;
    class RefMut;

    BorrowCell() = default;
    explicit BorrowCell(T value) : value_(std::move(value)) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    // A shared borrow; fatal while an exclusive borrow is held. Never blocks or allocates.
    [[nodiscard]] Ref borrow() const
    {
        std::int32_t state = state_.load(std::memory_order_relaxed);
        do
        {
            if (state < 0)
            {
                vorn::fatal("already mutably borrowed");
            }
            // Acquire pairs with the release when an exclusive borrow ends.
        } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return Ref(*this);
    }

    // The exclusive borrow; fatal while any other borrow is held. Never blocks or allocates.
    [[nodiscard]] RefMut borrow_mut()
    {
        std::int32_t expected = 0;
        // Acquire pairs with the release when the previous borrow ends.
        if (!state_.compare_exchange_strong(expected, exclusive, std::memory_order_acquire,
                                            std::memory_order_relaxed))
        {
            vorn::fatal(expected < 0 ? "already mutably borrowed" : "already immutably borrowed");
        }
        return RefMut(*this);
    }

    class Ref
    {
    public:
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        Ref(Ref&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
        Ref& operator=(Ref&&) = delete;
        ~Ref()
        {
            if (cell_ != nullptr)
            {
                cell_->state_.fetch_sub(1, std::memory_order_release);
            }
        }

        const T& operator*() const { return cell_->value_; }
        const T* operator->() const { return &cell_->value_; }

    private:
        friend class BorrowCell;
        explicit Ref(const BorrowCell& cell) : cell_(&cell) {}
        const BorrowCell* cell_;
    };

    class RefMut
    {
    public:
        RefMut(const RefMut&) = delete;
        RefMut& operator=(const RefMut&) = delete;
        RefMut(RefMut&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
        RefMut& operator=(RefMut&&) = delete;
        ~RefMut()
        {
            if (cell_ != nullptr)
            {
                cell_->state_.store(0, std::memory_order_release);
            }
        }

        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        friend class BorrowCell;
        explicit RefMut(BorrowCell& cell) : cell_(&cell) {}
        BorrowCell* cell_;
    };

private:
    static constexpr std::int32_t exclusive = -1;

    T value_{};
    // 0 free, n > 0 shared borrows, -1 exclusively borrowed.
    mutable std::atomic<std::int32_t> state_{0};
};

} // namespace vorn::util

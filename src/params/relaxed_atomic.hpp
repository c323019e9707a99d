#pragma once

#include <atomic>

namespace vorn::params
{

// A 32-bit value field that several threads read and write without a lock. Each field stands
// alone: no reader relies on the order in which two fields change, so every access is relaxed.
// Copying loads the value, which lets parameters and smoothers be built by value (builders return
// changed copies) before they are shared.
template <class T>
class RelaxedAtomic
{
public:
    static_assert(std::atomic<T>::is_always_lock_free);

    RelaxedAtomic(T value = T{}) : value_(value) {}
    RelaxedAtomic(const RelaxedAtomic& other) : value_(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other)
    {
        store(other.load());
        return *this;
    }

    [[nodiscard]] T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }
    T exchange(T value) { return value_.exchange(value, std::memory_order_relaxed); }
    T fetch_sub(T value) requires std::is_integral_v<T>
    {
        return value_.fetch_sub(value, std::memory_order_relaxed);
    }

private:
    std::atomic<T> value_;
};

} // namespace vorn::params

#pragma once

#include <cstddef>

namespace quorvantilla_test
{

// Counts the allocations made through operator new on this thread while a scope is alive.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    [[nodiscard]] std::size_t count() const;
};

} // namespace quorvantilla_test

/*
 * Replaces the global operator new and delete so that tests can count heap allocations. Each
 * operator new defined here goes through one helper, which bumps a shared atomic counter while
 * counting is switched on and then takes memory from malloc or aligned_alloc. Each operator delete
 * defined here hands the pointer to free. Constructing a CountAllocations zeroes the counter and
 * turns counting on, destroying it turns counting off, and count reads the total in between.
 */
#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    if (counting.load())
    {
        allocations.fetch_add(1);
    }
    // aligned_alloc takes a size that is a multiple of its alignment, so the size is rounded up to
    // one; for example, 100 bytes at alignment 64 becomes 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    // A zero-byte request still gets a non-null block: malloc is asked for 1 byte, and
    // aligned_alloc for one alignment unit.
    void* const pointer = alignment <= alignof(std::max_align_t)
                              ? std::malloc(size == 0 ? 1 : size)
                              : std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (pointer == nullptr)
    {
        throw std::bad_alloc();
    }
    return pointer;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size)
{
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

namespace glossomber_test
{

CountAllocations::CountAllocations()
{
    // The counter is zeroed before counting is switched on, so each scope sees only its own
    // allocations.
    allocations.store(0);
    counting.store(true);
}

CountAllocations::~CountAllocations()
{
    counting.store(false);
}

std::size_t CountAllocations::count() const
{
    return allocations.load();
}

} // namespace glossomber_test

/*
 * Replaces the global operator new and delete for the test binary so allocations can be counted
 * per thread. Each form of new goes through allocate, which adds one to a thread-local count while
 * an AllocationCounter is alive on that thread. Constructing a counter zeroes the count and starts
 * counting; destroying it stops counting but leaves the count as it was. Because the flag and the
 * count are thread_local, a counter sees only allocations made on its own thread. Every delete
 * form hands the pointer to std::free, which accepts memory from both std::malloc and
 * std::aligned_alloc.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace
{

thread_local bool counting = false;
thread_local std::size_t allocations = 0;

// A request of size 0 is passed to malloc as 1 byte, so a valid pointer comes back.
// std::aligned_alloc needs the size to be a multiple of the alignment, so it is rounded up: 100
// bytes at 64-byte alignment becomes 128. On a null result it throws std::bad_alloc, as operator
// new has to.
void* allocate(std::size_t size, std::size_t alignment)
{
    if (counting)
    {
        ++allocations;
    }
    void* memory =
        alignment <= alignof(std::max_align_t)
            ? std::malloc(size == 0 ? 1 : size)
            : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

namespace quorvantilla_test
{

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

} // namespace quorvantilla_test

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

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

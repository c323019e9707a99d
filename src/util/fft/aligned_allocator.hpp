#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace vorn::util::fft
{

// Storage alignment for transform buffers: a cache line, which also satisfies every SIMD width
// the FFT library's codelets may assume (16 bytes for SSE, 32 for AVX, 64 for AVX-512).
inline constexpr std::size_t FFT_BUFFER_ALIGNMENT = 64;

// Allocator that aligns every block to FFT_BUFFER_ALIGNMENT, so that plans made on aligned arrays
// may be executed on these buffers.
template <typename T>
struct AlignedAllocator
{
    using value_type = T;

    AlignedAllocator() = default;
    template <typename U>
    constexpr AlignedAllocator(const AlignedAllocator<U>&) noexcept
    {
    }

    [[nodiscard]] T* allocate(std::size_t count)
    {
        return static_cast<T*>(
            ::operator new (count * sizeof(T), std::align_val_t{FFT_BUFFER_ALIGNMENT}));
    }

    void deallocate(T* pointer, std::size_t) noexcept
    {
        ::operator delete (pointer, std::align_val_t{FFT_BUFFER_ALIGNMENT});
    }

    template <typename U>
    friend constexpr bool operator==(const AlignedAllocator&, const AlignedAllocator<U>&) noexcept
    {
        return true;
    }
};

// A vector whose data can be handed to RealFft directly.
template <typename T>
using AlignedVector = std::vector<T, AlignedAllocator<T>>;

} // namespace vorn::util::fft

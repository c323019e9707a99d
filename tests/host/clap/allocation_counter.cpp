/*
 * Replaces the global operator new and delete and, outside sanitizer builds, malloc, calloc,
 * realloc, aligned_alloc, posix_memalign and pthread_mutex_lock. Each call made while the calling
 * thread's audio_thread flag is set adds to one of two process-wide counters. AudioThreadScope
 * sets that flag for its lifetime, and audio_thread_counts reads the totals. Each replaced new
 * draws from malloc or aligned_alloc, which is why every delete form ends in std::free. Sanitizer
 * runtimes own the C allocator and lock functions, so those replacements are compiled out there.
 */
#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// GCC names the sanitizers with macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEST_HOST_SANITIZED 1
#endif
#endif
#ifndef TEST_HOST_SANITIZED
// Zero when neither the GCC macros nor clang's feature checks report an address or thread
// sanitizer.
#define TEST_HOST_SANITIZED 0
#endif

namespace test_host
{
namespace
{

// The flag is per thread, so allocations on unmarked threads are never counted.
thread_local bool audio_thread = false;
// Relaxed increments are enough: only the totals are read, and they never order other memory.
std::atomic<std::uint64_t> allocation_count{0};
std::atomic<std::uint64_t> lock_count{0};

void note_allocation() noexcept
{
    if (audio_thread)
    {
        allocation_count.fetch_add(1, std::memory_order_relaxed);
    }
}

void* counted_new(std::size_t size)
{
    note_allocation();
    // Size 0 becomes 1, so a zero-size new still returns a non-null pointer of its own.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    return memory;
}

void* counted_aligned_new(std::size_t size, std::align_val_t alignment)
{
    note_allocation();
    const auto align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment: 20 bytes at alignment 16 gives (20 +
    // 15) / 16 × 16 = 32.
    void* memory = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

// The previous flag is kept so that a nested scope leaves the thread still marked when the nested
// scope ends.
AudioThreadScope::AudioThreadScope() noexcept : was_audio_thread_(audio_thread)
{
    audio_thread = true;
}

AudioThreadScope::~AudioThreadScope()
{
    audio_thread = was_audio_thread_;
}

AudioThreadCounts audio_thread_counts() noexcept
{
    return {allocation_count.load(), lock_count.load()};
}

bool counts_malloc_and_locks() noexcept
{
    return TEST_HOST_SANITIZED == 0;
}

} // namespace test_host

void* operator new(std::size_t size)
{
    return test_host::counted_new(size);
}
void* operator new[](std::size_t size)
{
    return test_host::counted_new(size);
}
// The nothrow form turns the bad_alloc from counted_new into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return test_host::counted_new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return test_host::counted_aligned_new(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return test_host::counted_aligned_new(size, alignment);
}
// Every form frees with std::free. Size and alignment arguments are not needed because the memory
// came from malloc or aligned_alloc.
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

#if !TEST_HOST_SANITIZED
// glibc's own allocator entry points, under the names it exports for interposers.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* memory, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    test_host::note_allocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size)
{
    test_host::note_allocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* memory, std::size_t size)
{
    test_host::note_allocation();
    return __libc_realloc(memory, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    test_host::note_allocation();
    return __libc_memalign(alignment, size);
}
// Failure is reported only through the return value, and out is left unchanged.
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    test_host::note_allocation();
    void* memory = __libc_memalign(alignment, size);
    if (memory == nullptr)
    {
        return 12; // ENOMEM
    }
    *out = memory;
    return 0;
}

namespace
{
using MutexLock = int (*)(pthread_mutex_t*);
// Resolved on first use; dlsym does not lock a pthread mutex on this path in glibc 2.36.
MutexLock real_mutex_lock()
{
    // RTLD_NEXT finds the next pthread_mutex_lock after this one in lookup order; the static
    // limits it to a single lookup.
    static const auto real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
} // namespace

// Counts every lock call on a marked thread, whether or not it would block, then forwards the
// call.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (test_host::audio_thread)
    {
        test_host::lock_count.fetch_add(1, std::memory_order_relaxed);
    }
    return real_mutex_lock()(mutex);
}
#endif

#pragma once

// Counts heap allocations and blocking mutex locks made on a thread while it is marked as the
// audio thread. The counting replacements of operator new/delete, malloc and pthread_mutex_lock
// live in allocation_counter.cpp, which must be linked into the test executable itself.

#include <cstdint>

namespace test_host
{

struct AudioThreadCounts
{
    std::uint64_t allocations = 0;
    std::uint64_t mutex_locks = 0;
};

// Marks the calling thread as the audio thread for its lifetime.
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool was_audio_thread_;
};

// Totals since the process started, over every thread while it was marked.
[[nodiscard]] AudioThreadCounts audio_thread_counts() noexcept;

// Whether allocations through malloc (not only operator new) and mutex locks are counted in this
// build; the sanitizer runtimes own those functions, so sanitizer builds count operator new only.
[[nodiscard]] bool counts_malloc_and_locks() noexcept;

} // namespace test_host

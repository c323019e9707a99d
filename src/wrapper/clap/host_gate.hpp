#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vorn::wrapper::clap
{

// The way to the host of one instance for threads that post tasks, closed by destroy. A host may
// free what its clap_host record points to once destroy has returned, so no call may reach it
// after that: a post passes the gate while it asks the host (its thread check, request_callback),
// and closing it waits for the posts already past it on other threads. A post that finds it
// closed is dropped; one that asked the host checks again afterwards (closed), as the host may
// have destroyed the instance from inside that very call, on the closing thread itself.
class HostGate
{
public:
    // One post's way through the gate; open unless the gate was closed before it came.
    class Pass
    {
    public:
        explicit Pass(HostGate& gate) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

        [[nodiscard]] explicit operator bool() const noexcept { return open_; }

    private:
        HostGate& gate_;
        bool open_;
        // The holder slot this pass took, or none (all taken).
        std::size_t slot_;
    };

    HostGate() = default;
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;

    // Any thread; never waits, never allocates.
    [[nodiscard]] Pass enter() noexcept { return Pass(*this); }
    // Main thread (destroy): closes the gate, then waits until the posts under way on other
    // threads are past it. A post of the closing thread itself (destroy came from inside its call
    // into the host) is not waited for: it finds the gate closed when that call returns.
    void close() noexcept;
    // Any thread.
    [[nodiscard]] bool closed() const noexcept;

private:
    static constexpr std::uint32_t closed_bit = 1u << 31;
    // Posts at once: the audio thread, the main thread, the background worker and a few more.
    // A pass beyond them holds no slot, and close waits for it whichever thread it is on.
    static constexpr std::size_t holder_slots = 8;
    static constexpr std::size_t no_slot = holder_slots;

    // The closed bit and the number of passes under way.
    std::atomic<std::uint32_t> state_{0};
    // The threads of the passes under way that took a slot; 0 for a free slot (no thread has
    // that handle on Linux).
    std::array<std::atomic<pthread_t>, holder_slots> holders_{};
};

} // namespace vorn::wrapper::clap

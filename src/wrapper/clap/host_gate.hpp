#pragma once

#include <atomic>
#include <cstdint>

namespace vorn::wrapper::clap
{

// The way to the host of one instance for threads that post tasks, closed by destroy. A host may
// free what its clap_host record points to once destroy has returned, so no call may reach it
// after that: a post passes the gate while it asks the host (its thread check, request_callback),
// and closing it waits for the posts already past it. A post that finds it closed is dropped.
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
    };

    HostGate() = default;
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;

    // Any thread; never waits, never allocates.
    [[nodiscard]] Pass enter() noexcept { return Pass(*this); }
    // Main thread (destroy): closes the gate, then waits until the posts under way are past it.
    // Never called from inside a post (the main thread's own posts leave the gate before they
    // run a task).
    void close() noexcept;
    // Any thread.
    [[nodiscard]] bool closed() const noexcept;

private:
    static constexpr std::uint32_t closed_bit = 1u << 31;

    // The closed bit and the number of passes under way.
    std::atomic<std::uint32_t> state_{0};
};

} // namespace vorn::wrapper::clap

#pragma once

namespace vorn::wrapper::util
{

// Turns the calling thread's flush-to-zero mode (MXCSR bit 15) on for its lifetime and, when it
// was the one to turn it on, off again at the end, so a host that already runs with it keeps it.
// Denormals-are-zero (bit 6) is never touched. Wraps run_block and reset_state, never configure.
// Audio thread; no allocation, no system call.
class FlushToZeroGuard
{
public:
    FlushToZeroGuard() noexcept;
    ~FlushToZeroGuard();
    FlushToZeroGuard(const FlushToZeroGuard&) = delete;
    FlushToZeroGuard& operator=(const FlushToZeroGuard&) = delete;

    [[nodiscard]] bool switched_on() const { return switched_on_; }

private:
    bool switched_on_ = false;
};

} // namespace vorn::wrapper::util

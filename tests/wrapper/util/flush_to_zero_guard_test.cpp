/*
 * Checks FlushToZeroGuard, which sets the flush-to-zero bit of the SSE MXCSR register while it
 * lives. It restores the host's exact register when it leaves scope, including by exception. Each
 * case sets a host mode, opens the guard, and checks the register and a flushed product. It then
 * checks the register again after the scope ends.
 */
#include "wrapper/util/flush_to_zero_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <xmmintrin.h>

namespace
{

using vorn::wrapper::util::FlushToZeroGuard;

// In MXCSR, bit 15 is flush-to-zero and bit 6 is denormals-are-zero.
constexpr unsigned flush_to_zero = 0x8000;
constexpr unsigned denormals_are_zero = 0x0040;
// Bits 0-5 are exception flags that arithmetic sets; only the control bits are compared.
constexpr unsigned control_bits = ~0x003Fu;

// Reads MXCSR without its exception flags, so flags raised by the test's own arithmetic don't
// break the comparisons.
unsigned control()
{
    return _mm_getcsr() & control_bits;
}

// Restores the test thread's MXCSR whatever a case left behind.
class MxcsrRestore
{
public:
    MxcsrRestore() : saved_(_mm_getcsr()) {}
    MxcsrRestore(const MxcsrRestore&) = delete;
    MxcsrRestore& operator=(const MxcsrRestore&) = delete;
    ~MxcsrRestore() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

TEST(FlushToZeroGuard, KeepsTheHostsModeAndLeavesDenormalsAreZeroAlone)
{
    // Declared before the loop, so the register in force before the test is put back once all
    // cases have run.
    const MxcsrRestore restore;
    struct Case
    {
        bool host_ftz;
        bool host_daz;
        bool throws;
    };
    const Case cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false},
        {true, true, false},   {false, false, true}, {true, false, true},
    };
    for (const auto& row : cases)
    {
        // Clears both mode bits, so each case starts from exactly the modes its row asks for.
        const unsigned base = control() & ~(flush_to_zero | denormals_are_zero);
        const unsigned host =
            base | (row.host_ftz ? flush_to_zero : 0) | (row.host_daz ? denormals_are_zero : 0);
        _mm_setcsr(host);
        try
        {
            const FlushToZeroGuard guard;
            // switched_on is false only when the host already had flush-to-zero set, so the guard
            // did not change it.
            EXPECT_EQ(guard.switched_on(), !row.host_ftz);
            // Only flush-to-zero is added; denormals-are-zero stays as the host set it.
            EXPECT_EQ(control(), host | flush_to_zero);
            // A subnormal product is flushed while the guard is on.
            volatile float tiny = 1e-30f;
            // 1e-30 times 1e-10 is 1e-40, below the smallest normal float of about 1.18e-38, so
            // the product would be subnormal without flush-to-zero. volatile forces the
            // multiplication to happen at run time.
            volatile float product = tiny * 1e-10f;
            EXPECT_EQ(product, 0.0f);
            if (row.throws)
            {
                throw std::runtime_error("run_block failed");
            }
        }
        catch (const std::runtime_error&)
        {
        }
        // Whether the scope ended normally or by the exception, the register equals the host value
        // exactly.
        EXPECT_EQ(control(), host) << row.host_ftz << row.host_daz << row.throws;
    }
}

} // namespace

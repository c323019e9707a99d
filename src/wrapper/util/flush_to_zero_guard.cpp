/*
 * Sets the thread's flush-to-zero flag for the guard's lifetime, and clears it at destruction only
 * if the constructor was what set it.
 */
#include "wrapper/util/flush_to_zero_guard.hpp"

#include <xmmintrin.h>

namespace vorn::wrapper::util
{
namespace
{

// MXCSR bit 15, flush-to-zero (Intel SDM vol. 1, 10.2.3).
constexpr unsigned flush_to_zero_bit = 0x8000;

} // namespace

FlushToZeroGuard::FlushToZeroGuard() noexcept
{
    if ((_mm_getcsr() & flush_to_zero_bit) == 0)
    {
        _mm_setcsr(_mm_getcsr() | flush_to_zero_bit);
        // Remembered so the destructor leaves alone a flag the host had set.
        switched_on_ = true;
    }
}

FlushToZeroGuard::~FlushToZeroGuard()
{
    if (switched_on_)
    {
        _mm_setcsr(_mm_getcsr() & ~flush_to_zero_bit);
    }
}

} // namespace vorn::wrapper::util

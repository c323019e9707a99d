/*
 * Implements the two choice sources: SeededSource draws from a 64-bit Mersenne Twister, and
 * ByteSource reads input bytes little-endian, giving 0 once they are used up.
 */
#include "fuzz_source.hpp"

#include <algorithm>
#include <bit>

namespace reliability
{

std::uint64_t SeededSource::below(std::uint64_t n)
{
    // n of 0 returns 0, avoiding the range [0, n - 1].
    return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_);
}

double SeededSource::uniform(double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(rng_);
}

std::uint64_t ByteSource::take(std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count && next_ < bytes_.size(); ++i)
    {
        value |= static_cast<std::uint64_t>(bytes_[next_++]) << (8 * i);
    }
    return value;
}

std::uint64_t ByteSource::below(std::uint64_t n)
{
    if (n <= 1)
    {
        return 0;
    }
    // Just enough bytes to reach every answer.
    const auto bytes = static_cast<std::size_t>((std::bit_width(n - 1) + 7) / 8);
    return take(bytes) % n;
}

double ByteSource::uniform(double low, double high)
{
    // Two bytes give 65536 steps in [0, 1).
    const double unit = static_cast<double>(take(2)) / 65536.0;
    return std::clamp(low + (high - low) * unit, low, high);
}

} // namespace reliability

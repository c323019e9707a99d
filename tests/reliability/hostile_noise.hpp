#pragma once

#include <cstddef>
#include <cstdint>

namespace reliability
{

// Repeatable white noise in [-1, 1): sample i of channel `channel` in block `block`.
[[nodiscard]] inline float noise(std::uint32_t block, std::size_t channel, std::uint32_t i)
{
    std::uint32_t x = block * 2654435761u ^ static_cast<std::uint32_t>(channel) * 40503u ^ i;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<float>(x & 0xFFFF) / 32768.0f - 1.0f;
}

} // namespace reliability

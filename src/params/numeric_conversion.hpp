#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::params
{

// Truncates toward zero and saturates at the i32 limits; NaN gives 0.
[[nodiscard]] inline std::int32_t saturate_to_i32(float value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    // 2^31 is exactly representable; every float below it truncates into range.
    constexpr float two_pow_31 = 2147483648.0f;
    if (value >= two_pow_31)
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -two_pow_31)
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Truncates toward zero and saturates at the u32 limits; negative values and NaN give 0.
[[nodiscard]] inline std::uint32_t saturate_to_u32(float value)
{
    if (std::isnan(value) || value <= 0.0f)
    {
        return 0;
    }
    // 2^32 is exactly representable; the largest float below it is 4294967040.
    constexpr float two_pow_32 = 4294967296.0f;
    if (value >= two_pow_32)
    {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

// Rounds to the nearest integer, halves away from zero, and saturates at the u32 limits; negative
// values and NaN give 0. For sample counts from durations.
[[nodiscard]] inline std::uint32_t round_to_u32(float value)
{
    return saturate_to_u32(std::round(value));
}

} // namespace vorn::params

#pragma once

#include <cmath>
#include <cstdint>

namespace kestrabound
{

// A duration in samples from an f32 product: rounded half away from zero and clamped to the
// u32 range (a NaN gives 0).
inline std::uint32_t round_to_samples(float samples)
{
    const float rounded = std::round(samples);
    if (!(rounded > 0.0f))
    {
        return 0;
    }
    // 4294967296 is the first f32 above the u32 range; every f32 below it converts exactly.
    if (rounded >= 4294967296.0f)
    {
        return 4294967295u;
    }
    return static_cast<std::uint32_t>(rounded);
}

} // namespace kestrabound

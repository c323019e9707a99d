#include "silence_fade.hpp"

#include <cmath>

namespace dunmarrowel
{
namespace
{

// Rounded half away from zero and clamped to the u32 range (a NaN gives 0).
std::uint32_t round_to_samples(float samples)
{
    const float rounded = std::round(samples);
    if (!(rounded > 0.0f))
    {
        return 0;
    }
    // 4294967296 is the first f32 above the u32 range.
    if (rounded >= 4294967296.0f)
    {
        return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(rounded);
}

} // namespace

void SilenceFade::configure(float sample_rate)
{
    fade_start_ = round_to_samples(sample_rate);
    fade_end_ = round_to_samples(2.0f * sample_rate);
    fade_length_ = fade_end_ - fade_start_;
}

} // namespace dunmarrowel

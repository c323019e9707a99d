#include "silence_fade.hpp"

#include "params/numeric_conversion.hpp"

#include <cmath>

namespace dunmarrowel
{
namespace
{

// Rounded half away from zero and clamped to the u32 range.
std::uint32_t round_to_samples(float samples)
{
    return vorn::params::saturate_to_u32(std::round(samples));
}

} // namespace

void SilenceFade::configure(float sample_rate)
{
    fade_start_ = round_to_samples(sample_rate);
    fade_end_ = round_to_samples(2.0f * sample_rate);
    fade_length_ = fade_end_ - fade_start_;
}

} // namespace dunmarrowel

/*
 * At 48000 Hz, fading starts after 48000 silent samples and ends after 96000.
 */
#include "silence_fade.hpp"

#include "params/numeric_conversion.hpp"

namespace dunmarrowel
{

void SilenceFade::configure(float sample_rate)
{
    fade_start_ = vorn::params::round_to_u32(sample_rate);
    fade_end_ = vorn::params::round_to_u32(2.0f * sample_rate);
    fade_length_ = fade_end_ - fade_start_;
}

} // namespace dunmarrowel

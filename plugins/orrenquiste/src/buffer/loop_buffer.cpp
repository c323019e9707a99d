#include "buffer/loop_buffer.hpp"

#include "params/numeric_conversion.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrenquiste::buffer
{
namespace
{

// Rounds up and converts to an unsigned count with saturation (negative or NaN gives 0).
std::size_t ceil_to_count(float value)
{
    return vorn::params::saturate_to_u32(std::ceil(value));
}

// What the loop keeps of a sample it records. A NaN or infinite input sample plays once as it came,
// but the loop, which repeats what it stored for as long as the note is held, keeps silence in
// its place.
float finite_or_zero(float sample)
{
    return std::isfinite(sample) ? sample : 0.0f;
}

} // namespace

void LoopBuffer::reserve(std::size_t channels, float sample_rate)
{
    sample_rate_ = sample_rate;
    const std::size_t longest = ceil_to_count(LONGEST_PERIOD_SECONDS * sample_rate);
    capacity_ = std::bit_ceil(std::max<std::size_t>(longest, 1));
    channels_.resize(channels);
    for (std::vector<float>& channel : channels_)
    {
        channel.resize(capacity_, 0.0f);
    }
    length_ = capacity_;
    position_ = std::min(position_, length_ - 1);
    crossfade_len_ = std::min(crossfade_len_, length_);
}

void LoopBuffer::start_note(std::uint8_t key, std::int32_t octave_shift, float crossfade_ms)
{
    const float key_hz = std::exp2((static_cast<float>(key) - 69.0f) / 12.0f) * 440.0f;
    const float shift = std::ldexp(1.0f, octave_shift);
    // The reserve covers every key and shift at this rate; the cap only guards against an
    // unusable rate, so the audio thread never grows the storage.
    length_ = std::min(ceil_to_count((1.0f / (shift * key_hz)) * sample_rate_), capacity_);
    for (std::vector<float>& channel : channels_)
    {
        channel.resize(length_, 0.0f);
    }
    position_ = 0;
    crossfade_len_ = std::min(ceil_to_count(crossfade_ms / 1000.0f * sample_rate_), length_);
    state_ = LoopState::Recording;
}

float LoopBuffer::next_sample(std::size_t channel, float input)
{
    if (length_ == 0 || channel >= channels_.size())
    {
        return 0.0f;
    }
    float& stored = channels_[channel][position_];
    float out = stored;
    switch (state_)
    {
    case LoopState::Recording:
        out = input;
        stored = finite_or_zero(out);
        break;
    case LoopState::Crossfading:
        if (position_ < crossfade_len_)
        {
            const float span = crossfade_len_ == 1 ? 1.0f : static_cast<float>(crossfade_len_ - 1);
            const float t = static_cast<float>(position_) / span;
            // Equal power: the live input fades out as the recording fades in.
            out = std::sqrt(t) * stored + std::sqrt(1.0f - t) * input;
            stored = finite_or_zero(out);
        }
        break;
    case LoopState::Playing:
        break;
    }
    if (channel + 1 == channels_.size())
    {
        ++position_;
        if (position_ >= length_)
        {
            position_ = 0;
            state_ = state_ == LoopState::Recording && crossfade_len_ > 0 ? LoopState::Crossfading
                                                                          : LoopState::Playing;
        }
    }
    return out;
}

} // namespace orrenquiste::buffer

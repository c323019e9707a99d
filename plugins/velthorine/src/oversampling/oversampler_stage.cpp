#include "oversampling/oversampler_stage.hpp"

#include "fatal.hpp"
#include "oversampling/lanczos_kernels.hpp"

#include <algorithm>

namespace velthorine::oversampling
{

namespace
{

// Both filters are centred this many samples (of the stage's rate) behind their newest input.
constexpr std::size_t FILTER_DELAY = KERNEL_CENTRE;

// The smallest delay that, added to the 10 samples of the up and down filters, makes the round
// trip a whole number of host samples: (-10) mod rate.
std::size_t extra_delay_for(std::size_t rate)
{
    const std::size_t filters = 2 * FILTER_DELAY;
    return (rate - filters % rate) % rate;
}

} // namespace

OversamplerStage::OversamplerStage(std::size_t stage_index, std::size_t max_block)
    : rate_(std::size_t{2} << stage_index), extra_delay_(extra_delay_for(rate_)),
      down_ring_(KERNEL_TAPS, 0.0f)
{
    up_ring_.assign(KERNEL_TAPS + extra_delay_, 0.0f);
    scratch_.assign(rate_ * max_block, 0.0f);
}

std::span<float> OversamplerStage::upsample(std::span<const float> input, std::size_t m)
{
    const std::size_t output_length = 2 * m;
    if (output_length > scratch_.size())
    {
        vorn::fatal("assertion failed: output_length <= self.scratch_buffer.len()");
    }
    for (std::size_t j = 0; j < m; ++j)
    {
        scratch_[2 * j] = input[j];
        scratch_[2 * j + 1] = 0.0f;
    }

    const std::size_t ring_length = up_ring_.size();
    // Reading position of the sample written extra_delay + 5 writes before the newest one,
    // relative to the write position after the write.
    const std::size_t centre_offset = ring_length - 1 - (extra_delay_ + FILTER_DELAY);
    for (std::size_t i = 0; i < output_length; ++i)
    {
        up_ring_[up_pos_] = scratch_[i];
        up_pos_ = up_pos_ + 1 == ring_length ? 0 : up_pos_ + 1;
        if (i % 2 == 1)
        {
            // The filter's centre falls on a real sample whose neighbours at even distances meet
            // zero taps: the sample itself is the filter's result.
            const std::size_t centre = (up_pos_ + centre_offset) % ring_length;
            scratch_[i] = up_ring_[centre];
        }
        else
        {
            scratch_[i] = convolve_ring(up_ring_, ring_length, UP_KERNEL, up_pos_);
        }
    }
    return std::span<float>(scratch_).first(output_length);
}

void OversamplerStage::downsample(std::span<float> output, std::size_t m)
{
    const std::size_t input_length = 2 * m;
    if (input_length > scratch_.size())
    {
        vorn::fatal("assertion failed: input_length <= self.scratch_buffer.len()");
    }
    for (std::size_t i = 0; i < input_length; ++i)
    {
        down_ring_[down_pos_] = scratch_[i];
        down_pos_ = down_pos_ + 1 == KERNEL_TAPS ? 0 : down_pos_ + 1;
        if (i % 2 == 0)
        {
            output[i / 2] = convolve_ring(down_ring_, KERNEL_TAPS, DOWN_KERNEL, down_pos_);
        }
    }
}

void OversamplerStage::reset()
{
    std::fill(up_ring_.begin(), up_ring_.end(), 0.0f);
    std::fill(down_ring_.begin(), down_ring_.end(), 0.0f);
    up_pos_ = 0;
    down_pos_ = 0;
}

} // namespace velthorine::oversampling

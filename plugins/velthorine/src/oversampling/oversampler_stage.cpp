#include "oversampling/oversampler_stage.hpp"

#include "cpu_features.hpp"
#include "oversampling/lanczos_kernels.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>

namespace velthorine::oversampling
{

namespace
{

// Both filters are centred this many samples (of the stage's rate) behind their newest input.
constexpr std::size_t FILTER_DELAY = KERNEL_CENTRE;
// Samples of one phase of the downsampler's input that come before the block's first output.
constexpr std::size_t DOWN_HISTORY = (KERNEL_TAPS - 1) / 2;

// The smallest delay that, added to the 10 samples of the up and down filters, makes the round
// trip a whole number of host samples: (-10) mod rate.
std::size_t extra_delay_for(std::size_t rate)
{
    const std::size_t filters = 2 * FILTER_DELAY;
    return (rate - filters % rate) % rate;
}

// Moves the last `history` samples of a line of `used` samples to its front.
void keep_history(std::vector<float>& line, std::size_t history, std::size_t used)
{
    std::copy_n(line.begin() + static_cast<std::ptrdiff_t>(used),
                static_cast<std::ptrdiff_t>(history), line.begin());
}

// Both phases of the upsampler. Output 2j, the interpolating phase, sees the input samples
// line[j .. j + 5] at the filter's even taps (oldest first); its odd taps meet stuffed zeros, whose
// products add nothing, and are left out; the sum starts from 0 in the filter's order. Output
// 2j + 1 lands on a real sample, line[j + 3] (extra_delay + 5 output samples behind), which the
// filter passes through unchanged.
[[gnu::always_inline]] inline void interpolate(float* __restrict out, const float* __restrict line,
                                               std::size_t m)
{
    for (std::size_t j = 0; j < m; ++j)
    {
        float sum = 0.0f;
        sum += line[j] * UP_KERNEL[10];
        sum += line[j + 1] * UP_KERNEL[8];
        sum += line[j + 2] * UP_KERNEL[6];
        sum += line[j + 3] * UP_KERNEL[4];
        sum += line[j + 4] * UP_KERNEL[2];
        sum += line[j + 5] * UP_KERNEL[0];
        out[2 * j] = sum;
        out[2 * j + 1] = line[j + 3];
    }
}

// The downsampler's filter: output j sees its 11 input samples alternately in the even and the
// odd line, oldest first. Every tap is kept, the zero ones too, so that a non-finite sample
// spoils exactly the outputs it spoils in the full filter.
[[gnu::always_inline]] inline void decimate(float* __restrict out, const float* __restrict even,
                                            const float* __restrict odd, std::size_t m)
{
    for (std::size_t j = 0; j < m; ++j)
    {
        float sum = 0.0f;
        sum += even[j] * DOWN_KERNEL[10];
        sum += odd[j] * DOWN_KERNEL[9];
        sum += even[j + 1] * DOWN_KERNEL[8];
        sum += odd[j + 1] * DOWN_KERNEL[7];
        sum += even[j + 2] * DOWN_KERNEL[6];
        sum += odd[j + 2] * DOWN_KERNEL[5];
        sum += even[j + 3] * DOWN_KERNEL[4];
        sum += odd[j + 3] * DOWN_KERNEL[3];
        sum += even[j + 4] * DOWN_KERNEL[2];
        sum += odd[j + 4] * DOWN_KERNEL[1];
        sum += even[j + 5] * DOWN_KERNEL[0];
        out[j] = sum;
    }
}

// Splits 2m samples into their even and odd samples.
[[gnu::always_inline]] inline void deinterleave(float* __restrict even, float* __restrict odd,
                                                const float* __restrict in, std::size_t m)
{
    for (std::size_t j = 0; j < m; ++j)
    {
        even[j] = in[2 * j];
        odd[j] = in[2 * j + 1];
    }
}

// The loops for any x86-64 processor and the same loops built for AVX2. Neither uses fused
// multiply-adds, so both give the same samples.
void interpolate_portable(float* out, const float* line, std::size_t m)
{
    interpolate(out, line, m);
}

__attribute__((target("avx2"))) void interpolate_avx2(float* out, const float* line, std::size_t m)
{
    interpolate(out, line, m);
}

void decimate_portable(float* out, float* even, float* odd, const float* in, std::size_t m)
{
    deinterleave(even + DOWN_HISTORY, odd + DOWN_HISTORY, in, m);
    decimate(out, even, odd, m);
}

__attribute__((target("avx2"))) void decimate_avx2(float* out, float* even, float* odd,
                                                   const float* in, std::size_t m)
{
    deinterleave(even + DOWN_HISTORY, odd + DOWN_HISTORY, in, m);
    decimate(out, even, odd, m);
}

} // namespace

OversamplerStage::OversamplerStage(std::size_t stage_index, std::size_t max_block, bool avx2)
    : avx2_(avx2), rate_(std::size_t{2} << stage_index), extra_delay_(extra_delay_for(rate_)),
      up_history_(FILTER_DELAY + extra_delay_ / 2)
{
    // The stage's input rate is half its output rate.
    const std::size_t max_input = rate_ / 2 * max_block;
    up_line_.assign(up_history_ + max_input, 0.0f);
    scratch_.assign(rate_ * max_block, 0.0f);
    down_even_.assign(DOWN_HISTORY + max_input, 0.0f);
    down_odd_.assign(DOWN_HISTORY + max_input, 0.0f);
}

std::span<float> OversamplerStage::upsample(std::span<const float> input, std::size_t m)
{
    const std::size_t output_length = 2 * m;
    if (output_length > scratch_.size())
    {
        vorn::fatal("assertion failed: output_length <= self.scratch_buffer.len()");
    }
    std::copy_n(input.begin(), m, up_line_.begin() + static_cast<std::ptrdiff_t>(up_history_));
    if (avx2_)
    {
        interpolate_avx2(scratch_.data(), up_line_.data(), m);
    }
    else
    {
        interpolate_portable(scratch_.data(), up_line_.data(), m);
    }
    keep_history(up_line_, up_history_, m);
    return std::span<float>(scratch_).first(output_length);
}

void OversamplerStage::downsample(std::span<float> output, std::size_t m)
{
    const std::size_t input_length = 2 * m;
    if (input_length > scratch_.size())
    {
        vorn::fatal("assertion failed: input_length <= self.scratch_buffer.len()");
    }
    if (avx2_)
    {
        decimate_avx2(output.data(), down_even_.data(), down_odd_.data(), scratch_.data(), m);
    }
    else
    {
        decimate_portable(output.data(), down_even_.data(), down_odd_.data(), scratch_.data(), m);
    }
    keep_history(down_even_, DOWN_HISTORY, m);
    keep_history(down_odd_, DOWN_HISTORY, m);
}

void OversamplerStage::reset()
{
    std::fill(up_line_.begin(), up_line_.end(), 0.0f);
    std::fill(down_even_.begin(), down_even_.end(), 0.0f);
    std::fill(down_odd_.begin(), down_odd_.end(), 0.0f);
}

} // namespace velthorine::oversampling

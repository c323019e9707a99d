/*
 * Chains 2x oversampling stages. upsample passes a block up through stages 0..k-1, each doubling
 * its length. downsample walks back from stage k-1 to stage 0 through each lower stage's scratch
 * and into the output. The constructor records the cumulative latency, in base-rate samples, for
 * each stage count. k may range from 0 to the stage count; a larger k stops fatally.
 */
#include "oversampling/oversampler_chain.hpp"

#include <cmath>

namespace velthorine::oversampling
{

namespace
{

// Up and down filters each delay by 5 samples of the stage's rate.
constexpr float FILTER_ROUND_TRIP_SAMPLES = 10.0f;

} // namespace

OversamplerChain::OversamplerChain(std::size_t max_block, std::size_t stage_count, bool avx2)
    : max_block_(max_block)
{
    stages_.reserve(stage_count);
    latencies_.reserve(stage_count);
    float total = 0.0f;
    for (std::size_t k = 0; k < stage_count; ++k)
    {
        const OversamplerStage& stage = stages_.emplace_back(k, max_block, avx2);
        // Each stage's 10-sample round trip plus its extra delay, divided by its rate, gives the
        // delay in base-rate samples; e.g. rate 2 with no extra delay gives 5.
        const float effective_latency =
            (FILTER_ROUND_TRIP_SAMPLES + static_cast<float>(stage.extra_delay())) /
            static_cast<float>(stage.rate());
        // The delay must be a whole number so that latencies_ can hold integers; a fractional
        // value stops fatally.
        if (effective_latency != std::trunc(effective_latency))
        {
            vorn::fatal("assertion failed: effective_latency.fract() == 0.0");
        }
        total += effective_latency;
        // latencies_[k] holds the total delay of the first k + 1 stages.
        latencies_.push_back(static_cast<std::uint32_t>(total));
    }
}

std::span<float> OversamplerChain::upsample(std::span<const float> input, std::size_t n,
                                            std::size_t k)
{
    check_stage_count(k);
    std::span<const float> source = input;
    std::size_t length = n;
    std::span<float> result;
    for (std::size_t stage = 0; stage < k; ++stage)
    {
        // Each stage's output, twice as long, feeds the next stage; with k = 0 the loop never runs
        // and an empty span is returned.
        result = stages_[stage].upsample(source, length);
        source = result;
        length *= 2;
    }
    return result;
}

void OversamplerChain::downsample(std::span<float> output, std::size_t n, std::size_t k)
{
    check_stage_count(k);
    // Works from the highest stage down: stage s handles n << s samples and writes into stage s -
    // 1's scratch, which that stage decimates next.
    for (std::size_t stage = k; stage-- > 1;)
    {
        stages_[stage].downsample(stages_[stage - 1].scratch(), n << stage);
    }
    // With k = 0 the output is left untouched.
    if (k > 0)
    {
        stages_[0].downsample(output, n);
    }
}

void OversamplerChain::reset()
{
    for (OversamplerStage& stage : stages_)
    {
        stage.reset();
    }
}

void OversamplerChain::check_stage_count(std::size_t k) const
{
    if (k > stages_.size())
    {
        vorn::fatal("assertion failed: factor <= self.stages.len()");
    }
}

} // namespace velthorine::oversampling

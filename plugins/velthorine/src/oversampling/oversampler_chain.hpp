#pragma once

#include "oversampling/oversampler_stage.hpp"
#include "vorn_log/fatal.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velthorine::oversampling
{

// A cascade of 2x stages that runs a callback on a short block at 2^k times its rate, k chosen per
// call, and brings the result back. The round trip through the first k stages delays the signal by
// latencies()[k - 1] host samples.
class OversamplerChain
{
public:
    // Allocates every buffer for blocks of up to `max_block` host samples. `avx2` selects the
    // stages' filter loops built for AVX2 (only valid where has_avx2_fma()); both give the same
    // samples.
    OversamplerChain(std::size_t max_block, std::size_t stage_count, bool avx2 = has_avx2_fma());

    // Runs `callback(std::span<float>)` in place on `block` (n host samples) upsampled through the
    // first k stages, then downsamples the result back into `block`. With k = 0 the callback sees
    // `block` itself. Audio thread; never allocates.
    template <typename Callback>
    void process_with(std::span<float> block, std::size_t n, std::size_t k, Callback&& callback)
    {
        check_stage_count(k);
        if (k == 0)
        {
            callback(block.first(n));
            return;
        }
        if (n > max_block_)
        {
            vorn::fatal("The block's size exceeds the maximum block size");
        }
        const std::span<float> upsampled = upsample(block, n, k);
        if (upsampled.size() != n << k)
        {
            vorn::fatal("assertion failed: upsampled.len() == upsampled_block_len");
        }
        callback(upsampled);
        downsample(block, n, k);
    }

    // Upsamples n samples through the first k stages (k >= 1); returns the last stage's scratch,
    // n * 2^k samples. Audio thread; never allocates.
    std::span<float> upsample(std::span<const float> input, std::size_t n, std::size_t k);

    // Brings the first n * 2^k samples of stage k - 1's scratch back to n samples in `output`.
    // Audio thread; never allocates.
    void downsample(std::span<float> output, std::size_t n, std::size_t k);

    // Clears every stage's filter history.
    void reset();

    // latencies()[k - 1] is the round-trip delay of the first k stages in host samples.
    [[nodiscard]] std::span<const std::uint32_t> latencies() const { return latencies_; }
    // Latency of a round trip through k stages: 0 for k = 0.
    [[nodiscard]] std::uint32_t latency_for(std::size_t k) const
    {
        return k == 0 ? 0 : latencies_.at(k - 1);
    }
    [[nodiscard]] std::size_t stage_count() const { return stages_.size(); }
    [[nodiscard]] std::size_t max_block() const { return max_block_; }

private:
    void check_stage_count(std::size_t k) const;

    std::vector<OversamplerStage> stages_;
    std::vector<std::uint32_t> latencies_;
    std::size_t max_block_;
};

} // namespace velthorine::oversampling

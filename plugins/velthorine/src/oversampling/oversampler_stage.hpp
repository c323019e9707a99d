#pragma once

#include "cpu_features.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace velthorine::oversampling
{

// One 2x stage of an oversampling chain: zero-stuffing plus Lanczos interpolation up, the same
// filter at half gain down. Stage k runs at 2^(k+1) times the host rate and delays its upsampled
// output by a little extra so that the round trip through the chain is a whole number of host
// samples.
//
// Both filters run in polyphase form over linear histories (the last few samples kept in front
// of the new ones), so that no tap needs a wrap test and the loops vectorise: upsampling skips
// the stuffed zeros, whose products add nothing, and downsampling splits its input into the even
// and odd phases. The sums keep the 11-tap filters' order of additions, so the samples are the
// same as those of the filters run sample by sample over a ring.
class OversamplerStage
{
public:
    // Allocates the histories and a scratch block for `max_block` host samples. `avx2` selects
    // the filter loops built for AVX2 (only valid where has_avx2_fma()); both give the same
    // samples.
    OversamplerStage(std::size_t stage_index, std::size_t max_block, bool avx2 = has_avx2_fma());

    // Upsamples m samples of `input` into 2m samples of scratch() and returns them.
    // Audio thread; never allocates. Fatal when 2m exceeds the scratch length.
    std::span<float> upsample(std::span<const float> input, std::size_t m);

    // Downsamples the first 2m samples of scratch() into m samples of `output`.
    // Audio thread; never allocates. Fatal when 2m exceeds the scratch length.
    void downsample(std::span<float> output, std::size_t m);

    // Clears both filters' histories; scratch keeps its contents.
    void reset();

    [[nodiscard]] std::span<float> scratch() { return scratch_; }
    // Output rate in multiples of the host rate.
    [[nodiscard]] std::size_t rate() const { return rate_; }
    // Delay added to the upsampled signal, in samples of this stage's rate.
    [[nodiscard]] std::size_t extra_delay() const { return extra_delay_; }

private:
    bool avx2_;
    std::size_t rate_;
    std::size_t extra_delay_;
    // Input samples the upsampler's taps reach back to: 5 + extra_delay / 2.
    std::size_t up_history_;
    // The upsampler's input: up_history_ earlier samples, then the block.
    std::vector<float> up_line_;
    std::vector<float> scratch_;
    // The downsampler's input split into its even and odd samples, each with the 5 samples of
    // that phase that came before the block in front.
    std::vector<float> down_even_;
    std::vector<float> down_odd_;
};

} // namespace velthorine::oversampling

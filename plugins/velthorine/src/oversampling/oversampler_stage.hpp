#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace velthorine::oversampling
{

// One 2x stage of an oversampling chain: zero-stuffing plus Lanczos interpolation up, the same
// filter at half gain down. Stage k runs at 2^(k+1) times the host rate and delays its upsampled
// output by a little extra so that the round trip through the chain is a whole number of host
// samples.
class OversamplerStage
{
public:
    // Allocates the rings and a scratch block for `max_block` host samples.
    OversamplerStage(std::size_t stage_index, std::size_t max_block);

    // Upsamples m samples of `input` into 2m samples of scratch() and returns them.
    // Audio thread; never allocates. Fatal when 2m exceeds the scratch length.
    std::span<float> upsample(std::span<const float> input, std::size_t m);

    // Downsamples the first 2m samples of scratch() into m samples of `output`.
    // Audio thread; never allocates. Fatal when 2m exceeds the scratch length.
    void downsample(std::span<float> output, std::size_t m);

    // Clears both rings and their positions; scratch keeps its contents.
    void reset();

    [[nodiscard]] std::span<float> scratch() { return scratch_; }
    // Output rate in multiples of the host rate.
    [[nodiscard]] std::size_t rate() const { return rate_; }
    // Delay added to the upsampled signal, in samples of this stage's rate.
    [[nodiscard]] std::size_t extra_delay() const { return extra_delay_; }

private:
    std::vector<float> up_ring_;
    std::vector<float> scratch_;
    std::size_t rate_;
    std::size_t up_pos_ = 0;
    std::size_t extra_delay_;
    std::size_t down_pos_ = 0;
    std::vector<float> down_ring_;
};

} // namespace velthorine::oversampling

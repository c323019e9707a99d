#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace velthorine
{

// Per-sample parameter values of one oversampled block, in the shaper's order.
struct ShaperControls
{
    std::span<const float> drive;
    std::span<const float> warmth;
    std::span<const float> aura;
    std::span<const float> output_gain;
    std::span<const float> mix;
};

// The slew-dependent sine saturation that runs on every oversampled sample: the signal's slew
// biases up to four stacked sine stages (as many as the drive's budget asks for), warmth makes the
// half-waves differ, and the result is mixed with the dry (equally oversampled) input.
class SlewShaper
{
public:
    // Sizes the working buffers for blocks of up to `max_block` samples. `fused` selects the loops
    // built for processors with AVX2 and fused multiply-add (only valid where
    // fused_path_available()); both give the same samples up to float rounding.
    explicit SlewShaper(std::size_t max_block, bool fused = fused_path_available());

    // Whether this processor runs the AVX2 and fused multiply-add loops.
    [[nodiscard]] static bool fused_path_available();

    // Shapes `samples` in place. `slew` and every control span hold at least samples.size()
    // values. Audio thread; never allocates.
    void process(std::span<float> samples, std::span<const float> slew,
                 const ShaperControls& controls);

private:
    bool fused_;
    // Per-sample working values, each of max_block entries.
    std::vector<float> bias_;
    std::vector<float> budget_;
    std::vector<float> full_;
    std::vector<float> skew_;
    std::vector<float> shaped_;
};

} // namespace velthorine

#pragma once

#include "pitch_shift_mode.hpp"

#include "util/fft/real_fft.hpp"

#include <span>

namespace glossomber
{

// The plug-in's fixed make-up factor on every shifted bin.
inline constexpr float OUTPUT_FACTOR = 3.0F;

// What one frame's bin remapping needs.
struct BinRemap
{
    // The transform size N.
    float window_size = 0.0F;
    float sample_rate = 0.0F;
    // 2^-pitch: output bin i reads the content at position i * pitch_factor.
    float pitch_factor = 1.0F;
    // Applied to every output bin besides the plug-in's fixed factor 3.
    float gain = 1.0F;
    PitchShiftMode mode = PitchShiftMode::InterpolatedRectangular;
};

// Rewrites `bins` in place so that bin i holds the content found at position i * pitch_factor,
// interpolated between the two nearest bins, the lower one weighted by the position's fractional
// part. Bins are visited upwards when pitch_factor >= 1 and downwards otherwise, so that a source
// bin is normally read before it is rewritten. This is the plain bin-by-bin form; the plug-in
// runs BinRemapper, which gives the same result faster. Audio thread; never allocates.
void remap_bins(std::span<vorn::util::fft::Complex> bins, const BinRemap& remap);

} // namespace glossomber

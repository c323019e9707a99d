#pragma once

#include "crossover/iir/biquad_coefficients.hpp"

#include <cstddef>
#include <span>

namespace crossover::fir::filter
{

// A linear-phase kernel: 2049 symmetric taps centred on index 1024.
inline constexpr std::size_t KERNEL_LENGTH = 2049;
inline constexpr std::size_t KERNEL_CENTRE = 1024;

// Designs the linear-phase 24 dB/octave Linkwitz-Riley low-pass whose magnitude is that of the
// given Butterworth low-pass section run forwards and backwards: the section's impulse response
// filtered twice (once in each direction), Blackman-windowed, normalised to unity DC gain and
// mirrored about the centre. Writes KERNEL_LENGTH taps into `kernel`. Never allocates.
void design_lr24_kernel(const iir::BiquadCoefficients& section,
                        std::span<float, KERNEL_LENGTH> kernel);

} // namespace crossover::fir::filter

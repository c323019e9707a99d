#pragma once

#include <array>
#include <cstddef>

namespace velthorine::oversampling
{

// 11-tap interpolation filter of a 2x stage: the Lanczos window with a = 3 sampled at half-sample
// steps, h[i] = sinc((i - 5) / 2) * sinc((i - 5) / 6). The taps at whole-sample distances from the
// centre are exactly zero, so the phase that lands on a real sample passes it through unchanged.
inline constexpr std::size_t KERNEL_TAPS = 11;
inline constexpr std::size_t KERNEL_CENTRE = 5;
using Kernel = std::array<float, KERNEL_TAPS>;

inline constexpr Kernel UP_KERNEL = {0.0243170802f, 0.0f, -0.135094911f, 0.0f, 0.607927084f, 1.0f,
                                     0.607927084f,  0.0f, -0.135094911f, 0.0f, 0.0243170802f};

// The same filter at half gain: decimation keeps every second sample of a signal whose spectrum
// the zero-stuffing doubled.
inline constexpr Kernel DOWN_KERNEL = {0.0121585401f,  0.0f, -0.0675474629f, 0.0f,
                                       0.303963542f,   0.5f, 0.303963542f,   0.0f,
                                       -0.0675474629f, 0.0f, 0.0121585401f};

} // namespace velthorine::oversampling

#include "crossover/fir/filter/design_lr24_kernel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace crossover::fir::filter
{

namespace
{

// 2 pi / 2048 and 4 pi / 2048 as single-precision factors of the window's cosines.
constexpr float WINDOW_STEP = 0.0030679617f;
constexpr float WINDOW_STEP_TWICE = 0.0061359233f;

// The Blackman window over 2049 points, evaluated in single precision.
float blackman(std::size_t n)
{
    const float position = static_cast<float>(n);
    return 0.42f - 0.5f * std::cos(WINDOW_STEP * position) +
           0.08f * std::cos(WINDOW_STEP_TWICE * position);
}

// The window's right half from index 1023 on, computed once when the library loads so that a
// redesign on the audio thread spends no cosines on it.
using WindowHalf = std::array<float, KERNEL_LENGTH - (KERNEL_CENTRE - 1)>;

WindowHalf make_window_half()
{
    WindowHalf half{};
    for (std::size_t n = KERNEL_CENTRE - 1; n < KERNEL_LENGTH; ++n)
    {
        half[n - (KERNEL_CENTRE - 1)] = blackman(n);
    }
    return half;
}

const WindowHalf WINDOW_HALF = make_window_half();

// Transposed direct form II from zero state.
struct Section
{
    const iir::BiquadCoefficients& c;
    float s1 = 0.0f;
    float s2 = 0.0f;

    float process(float x)
    {
        const float y = c.b0 * x + s1;
        s1 = (c.b1 * x - c.a1 * y) + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

} // namespace

void design_lr24_kernel(const iir::BiquadCoefficients& section,
                        std::span<float, KERNEL_LENGTH> kernel)
{
    std::fill(kernel.begin(), kernel.end(), 0.0f);
    kernel[KERNEL_CENTRE] = 1.0f;

    // Forwards then backwards over the right half: the zero-phase response, whose magnitude is
    // the Butterworth magnitude squared.
    Section forward{section};
    for (std::size_t n = KERNEL_CENTRE; n < KERNEL_LENGTH; ++n)
    {
        kernel[n] = forward.process(kernel[n]);
    }
    Section backward{section};
    for (std::size_t n = KERNEL_LENGTH; n-- > KERNEL_CENTRE - 1;)
    {
        kernel[n] = backward.process(kernel[n]);
    }

    for (std::size_t n = KERNEL_CENTRE - 1; n < KERNEL_LENGTH; ++n)
    {
        kernel[n] *= WINDOW_HALF[n - (KERNEL_CENTRE - 1)];
    }

    // The full symmetric kernel sums to twice the right half less the shared centre tap.
    float half_sum = 0.0f;
    for (std::size_t n = KERNEL_CENTRE; n < KERNEL_LENGTH; ++n)
    {
        half_sum += kernel[n];
    }
    const float scale = 1.0f / (2.0f * half_sum - kernel[KERNEL_CENTRE]);
    for (float& tap : kernel)
    {
        tap *= scale;
    }

    for (std::size_t m = 1; m <= KERNEL_CENTRE; ++m)
    {
        kernel[KERNEL_CENTRE - m] = kernel[KERNEL_CENTRE + m];
    }
}

} // namespace crossover::fir::filter

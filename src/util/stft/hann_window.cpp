/*
 * Fills a buffer with a symmetric Hann window in single precision, settling the empty and
 * one-point cases before the cosine loop.
 */
#include "util/stft/hann_window.hpp"

#include "vorn_log/fatal.hpp"

#include <cmath>

namespace vorn::util::stft
{

void fill_hann_window(std::span<float> buffer, std::size_t n)
{
    if (n > buffer.size())
    {
        vorn::fatal("Hann window longer than its buffer");
    }
    if (n == 0)
    {
        return;
    }
    if (n == 1)
    {
        buffer[0] = 1.0F;
        return;
    }
    // 2 pi rounded to single precision.
    constexpr float two_pi = 6.2831855F;
    // The step spreads 2 pi over n - 1 intervals; with n = 5 it is pi/2, so i = 2 gives angle pi
    // and w = 1.
    const float step = (1.0F / static_cast<float>(n - 1)) * two_pi;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float angle = static_cast<float>(i) * step;
        buffer[i] = 0.5F - 0.5F * std::cos(angle);
    }
}

} // namespace vorn::util::stft

/*
 * Scales each sample of a frame by the matching window coefficient in place; `__restrict` lets the
 * compiler vectorise the loop.
 */
#include "util/stft/apply_window.hpp"

#include "vorn_log/cpu_clones.hpp"

namespace vorn::util::stft
{

VORN_AVX2_CLONES void apply_window(float* __restrict frame, const float* __restrict window,
                                   std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        frame[i] *= window[i];
    }
}

} // namespace vorn::util::stft

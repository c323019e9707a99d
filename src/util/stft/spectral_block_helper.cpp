#include "util/stft/spectral_block_helper.hpp"

#include "vorn_log/cpu_clones.hpp"

#include <string>

namespace vorn::util::stft::detail
{

// Additions of the same pairs give the same sums in every build.
VORN_AVX2_CLONES void add_samples(float* __restrict sums, const float* __restrict values,
                                  std::size_t n)
{
    // Whole groups of eight, which -O2 vectorises without a run-time trip count, then the rest.
    constexpr std::size_t group = 8;
    std::size_t i = 0;
    for (; i + group <= n; i += group)
    {
        for (std::size_t k = 0; k < group; ++k)
        {
            sums[i + k] += values[i + k];
        }
    }
    for (; i < n; ++i)
    {
        sums[i] += values[i];
    }
}

void fail_channel_count(std::size_t given, std::size_t expected)
{
    vorn::fatal("assertion `left == right` failed: main buffer has " + std::to_string(given) +
                " channels, the helper " + std::to_string(expected));
}

} // namespace vorn::util::stft::detail

#pragma once

#include <cstddef>
#include <span>

namespace vorn::util::stft
{

// Overwrites buffer[0 .. n-1] with the symmetric Hann window of n points,
// w[i] = 0.5 - 0.5 cos(2 pi i / (n - 1)), computed in single precision (so w[0] = w[n-1] = 0).
// n = 0 writes nothing; n = 1 writes 1.0, the one-point window that passes its sample.
// n larger than the buffer is a fatal error. Never allocates.
void fill_hann_window(std::span<float> buffer, std::size_t n);

} // namespace vorn::util::stft

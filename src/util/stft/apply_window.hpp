#pragma once

#include <cstddef>

namespace vorn::util::stft
{

// frame[i] *= window[i] for i below n; the two ranges do not overlap. Vectorised.
void apply_window(float* frame, const float* window, std::size_t n);

} // namespace vorn::util::stft

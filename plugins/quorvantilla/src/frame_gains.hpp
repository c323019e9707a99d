#pragma once

#include <cstddef>

namespace quorvantilla
{

// The gains that undo what the overlap-add path adds: each frame is windowed twice with a Hann
// window, the O overlapping squared windows sum to about O × 0.375, and a forward then inverse
// transform multiplies by N. g_in is applied before the forward transform, g_out (with the output
// gain) after the inverse one.
struct FrameGains
{
    float input = 0.0f;
    float output = 0.0f;

    // window_size N, overlap_times O, output_gain linear.
    [[nodiscard]] static FrameGains for_frame(std::size_t window_size, std::size_t overlap_times,
                                              float output_gain);
};

// The lowest bin upward compression may touch: the first bin above 20 Hz (bins below it stay
// untouched), at least 1.
[[nodiscard]] std::size_t first_upward_bin(float sample_rate, std::size_t window_size);

} // namespace quorvantilla

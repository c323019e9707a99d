#include "frame_gains.hpp"

#include <cmath>

namespace quorvantilla
{
namespace
{

// The sum of O squared symmetric Hann windows at hop N / O is about O × 3/8.
constexpr float HANN_SQUARED_MEAN = 0.375f;
// Below this frequency upward compression leaves the bins alone.
constexpr float LOWEST_UPWARD_HZ = 20.0f;

} // namespace

FrameGains FrameGains::for_frame(std::size_t window_size, std::size_t overlap_times,
                                 float output_gain)
{
    const auto n = static_cast<float>(window_size);
    const auto o = static_cast<float>(overlap_times);
    const float input = std::sqrt((1.0f / (o * HANN_SQUARED_MEAN)) / n);
    return FrameGains{input, output_gain * input};
}

std::size_t first_upward_bin(float sample_rate, std::size_t window_size)
{
    const auto num_bins = static_cast<float>(window_size / 2 + 1);
    const float bin_width = (sample_rate * 0.5f) / num_bins;
    const float bins = std::floor(LOWEST_UPWARD_HZ / bin_width);
    // A negative or undefined quotient counts as 0; without a sample rate no bin is raised.
    if (!(bins > 0.0f))
    {
        return 1;
    }
    return bins < num_bins ? static_cast<std::size_t>(bins) + 1 : window_size / 2 + 2;
}

} // namespace quorvantilla

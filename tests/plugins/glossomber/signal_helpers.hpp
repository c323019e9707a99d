#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace glossomber_test
{

// Planar stereo audio with the channel views the processors take.
struct StereoAudio
{
    std::vector<float> left;
    std::vector<float> right;

    explicit StereoAudio(std::size_t samples) : left(samples, 0.0F), right(samples, 0.0F) {}
};

// A ChannelBuffer-shaped view of samples [start, start + count) of `audio`.
struct StereoBlock
{
    std::span<float> slices[2];
    std::size_t count;

    StereoBlock(StereoAudio& audio, std::size_t start, std::size_t length)
        : slices{std::span<float>(audio.left).subspan(start, length),
                 std::span<float>(audio.right).subspan(start, length)},
          count(length)
    {
    }

    std::size_t channels() const { return 2; }
    std::size_t samples() const { return count; }
    std::span<float> channel(std::size_t index) const { return slices[index]; }
};

// A sine of `frequency` Hz and amplitude 0.5 on the left and 0.25 on the right.
StereoAudio stereo_sine(float frequency, float sample_rate, std::size_t samples);

// The frequency (Hz) of the strongest bin of a Hann-windowed transform of `signal`, whose length
// is a power of two.
float peak_frequency(std::span<const float> signal, float sample_rate);

} // namespace glossomber_test

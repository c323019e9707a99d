#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace bench
{

// A second of reproducible white noise per channel (uniform in [-0.5, 0.5), a fixed seed per
// channel) that blocks are copied from in turn, so the plug-ins never see a short loop.
class WhiteNoise
{
public:
    WhiteNoise(std::size_t channels, std::size_t length);

    // Copies the next out.size() samples of `channel`, wrapping at the end. Call advance() once
    // per block after every channel was copied.
    void copy_to(std::size_t channel, std::span<float> out) const;
    void advance(std::size_t samples);

private:
    std::vector<std::vector<float>> samples_;
    std::size_t position_ = 0;
};

} // namespace bench

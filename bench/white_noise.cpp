/*
 * Builds one fixed noise table per channel and hands out blocks from one shared read position, so
 * all channels advance together and each copy wraps around its table.
 */
#include "white_noise.hpp"

#include <random>

namespace bench
{

WhiteNoise::WhiteNoise(std::size_t channels, std::size_t length) : samples_(channels)
{
    for (std::size_t channel = 0; channel < channels; ++channel)
    {
        // Seeding with channel + 1 gives each channel its own sequence, identical on every run.
        std::minstd_rand generator(static_cast<std::uint_fast32_t>(channel + 1));
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        samples_[channel].resize(length);
        for (float& sample : samples_[channel])
        {
            sample = uniform(generator);
        }
    }
}

void WhiteNoise::copy_to(std::size_t channel, std::span<float> out) const
{
    const std::vector<float>& source = samples_[channel % samples_.size()];
    std::size_t at = position_;
    for (float& sample : out)
    {
        sample = source[at];
        // With a table of 8, position_ 6 and four samples, indexes 6, 7, 0, 1 are read.
        at = at + 1 == source.size() ? 0 : at + 1;
    }
}

void WhiteNoise::advance(std::size_t samples)
{
    position_ = (position_ + samples) % samples_.front().size();
}

} // namespace bench

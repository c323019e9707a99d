#pragma once

#include "channel_buffer.hpp"

#include <span>
#include <vector>

namespace quorvantilla_test
{

// Owns the samples of a multi-channel block and lends them out as a ChannelBuffer.
class BlockStorage
{
public:
    BlockStorage(std::size_t channels, std::size_t samples)
        : samples_(channels, std::vector<float>(samples))
    {
        for (auto& channel : samples_)
        {
            slices_.emplace_back(channel);
        }
    }

    [[nodiscard]] std::vector<float>& channel(std::size_t index) { return samples_[index]; }
    [[nodiscard]] vorn::ChannelBuffer buffer() const
    {
        return vorn::ChannelBuffer(slices_, samples_.empty() ? 0 : samples_.front().size());
    }

private:
    std::vector<std::vector<float>> samples_;
    std::vector<std::span<float>> slices_;
};

} // namespace quorvantilla_test

#pragma once

#include "channel_buffer.hpp"

#include <span>
#include <vector>

namespace vorn::testing
{

// Owns the samples of a multi-channel buffer and hands out ChannelBuffer views of any sub-block.
class OwnedBuffer
{
public:
    OwnedBuffer(std::size_t channels, std::size_t samples)
        : data_(channels, std::vector<float>(samples, 0.0f))
    {
    }

    [[nodiscard]] std::vector<float>& channel(std::size_t index) { return data_[index]; }
    [[nodiscard]] std::size_t channels() const { return data_.size(); }

    // The samples [start, start + length) of every channel.
    [[nodiscard]] vorn::ChannelBuffer view(std::size_t start, std::size_t length)
    {
        slices_.clear();
        for (std::vector<float>& channel : data_)
        {
            slices_.push_back(std::span<float>(channel).subspan(start, length));
        }
        return vorn::ChannelBuffer(slices_, length);
    }

private:
    std::vector<std::vector<float>> data_;
    std::vector<std::span<float>> slices_;
};

} // namespace vorn::testing

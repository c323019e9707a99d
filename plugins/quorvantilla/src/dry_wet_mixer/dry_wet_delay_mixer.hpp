#pragma once

#include "channel_buffer.hpp"

#include <cstddef>
#include <vector>

namespace quorvantilla
{

// Keeps a copy of the unprocessed input and mixes it back into the processed signal, delayed by
// the plug-in's latency so that dry and wet stay aligned. One circular delay line per channel, all
// of one power-of-two length, sharing one write position.
//
// resize allocates (configure); everything else runs on the audio thread without allocating.
// Buffers whose channel count or length does not fit are fatal errors.
class DryWetDelayMixer
{
public:
    // num_channels lines of the next power of two at or above max_block_size + max_latency
    // samples, all zero; write position 0.
    void resize(std::size_t num_channels, std::size_t max_block_size, std::size_t max_latency);

    // Clears every line and the write position.
    void reset();

    // Copies the block into the delay lines. Call before the block is processed.
    void store_dry(const vorn::ChannelBuffer& buffer);

    // Replaces the processed samples by the mix with the dry samples of `latency` samples earlier:
    // ratio 1 leaves the wet signal untouched, ratio 0 gives the delayed dry signal exactly.
    // Call after store_dry for the same block.
    void blend_dry(const vorn::ChannelBuffer& buffer, float ratio, bool equal_power,
                   std::size_t latency);

    [[nodiscard]] std::size_t delay_line_len() const
    {
        return delay_lines_.empty() ? 0 : delay_lines_.front().size();
    }
    [[nodiscard]] std::size_t num_channels() const { return delay_lines_.size(); }
    [[nodiscard]] std::size_t next_write_position() const { return next_write_position_; }

private:
    void check_channels(const vorn::ChannelBuffer& buffer) const;

    std::vector<std::vector<float>> delay_lines_;
    std::size_t next_write_position_ = 0;
};

} // namespace quorvantilla

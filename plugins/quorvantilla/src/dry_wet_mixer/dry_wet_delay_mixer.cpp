/*
 * Keeps the dry input in one circular delay line per channel, then blends it into the processed
 * block at a latency offset. Per block, store_dry writes the block at the shared write position
 * and advances it. After processing, blend_dry reads the same block back, shifted by the latency.
 * Reads and writes are split into two runs where the line wraps, so no per-sample modulo is
 * needed.
 */
#include "dry_wet_mixer/dry_wet_delay_mixer.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace quorvantilla
{

void DryWetDelayMixer::resize(std::size_t num_channels, std::size_t max_block_size,
                              std::size_t max_latency)
{
    // For example, a 512-sample block and 1000 samples of latency give 1512, rounded up to 2048.
    const std::size_t len = std::bit_ceil(max_block_size + max_latency);
    delay_lines_.assign(num_channels, std::vector<float>(len, 0.0f));
    next_write_position_ = 0;
}

void DryWetDelayMixer::reset()
{
    for (auto& line : delay_lines_)
    {
        std::fill(line.begin(), line.end(), 0.0f);
    }
    next_write_position_ = 0;
}

void DryWetDelayMixer::check_channels(const vorn::ChannelBuffer& buffer) const
{
    if (buffer.channels() != delay_lines_.size())
    {
        vorn::fatal("assertion `left == right` failed: the buffer has " +
                    std::to_string(buffer.channels()) + " channels, the mixer " +
                    std::to_string(delay_lines_.size()) + " delay lines");
    }
}

void DryWetDelayMixer::store_dry(const vorn::ChannelBuffer& buffer)
{
    // An empty buffer returns before the channel check, so it is accepted even when lines exist.
    if (buffer.channels() == 0)
    {
        return;
    }
    check_channels(buffer);
    const std::size_t samples = buffer.samples();
    const std::size_t len = delay_line_len();
    if (samples > len)
    {
        vorn::fatal("assertion failed: buffer.samples() <= delay_line_len");
    }
    // Written in at most two runs, split where the line wraps.
    const std::size_t head = std::min(samples, len - next_write_position_);
    for (std::size_t c = 0; c < buffer.channels(); ++c)
    {
        const std::span<const float> in = buffer.channel(c);
        float* const line = delay_lines_[c].data();
        std::copy_n(in.begin(), head, line + next_write_position_);
        // Copies whatever did not fit before the end into the start of the line. The source range
        // is empty when nothing wraps.
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(head), in.end(), line);
    }
    // Continuing the example, (2000 + 512) % 2048 = 464.
    next_write_position_ = (next_write_position_ + samples) % len;
}

void DryWetDelayMixer::blend_dry(const vorn::ChannelBuffer& buffer, float ratio, bool equal_power,
                                 std::size_t latency)
{
    if (buffer.channels() == 0)
    {
        return;
    }
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    // Ratio 1 means fully wet, so the block is left as processed and the delay lines are not read.
    if (ratio == 1.0f)
    {
        return;
    }
    // Equal power keeps dry² + wet² at 1. At ratio 0.5 both gains are about 0.707, where the
    // linear mix would give 0.5 each.
    const float dry_gain = equal_power ? std::sqrt(1.0f - ratio) : 1.0f - ratio;
    const float wet_gain = equal_power ? std::sqrt(ratio) : ratio;
    check_channels(buffer);
    const std::size_t samples = buffer.samples();
    const std::size_t len = delay_line_len();
    // This bound keeps the unsigned subtraction below from wrapping past len.
    if (samples + latency > len)
    {
        vorn::fatal("assertion failed: buffer.samples() + latency <= delay_line_len");
    }
    // store_dry has already moved the write position past this block, so the dry sample aligned
    // with the block's first sample lies latency + samples behind it.
    const std::size_t read = (len + next_write_position_ - latency - samples) % len;
    const std::size_t head = std::min(samples, len - read);
    for (std::size_t c = 0; c < buffer.channels(); ++c)
    {
        const std::span<float> out = buffer.channel(c);
        const std::span<const float> line = delay_lines_[c];
        const std::span<const float> first = line.subspan(read, head);
        // The wrapped part is read from the line's start. It is empty when head covers the whole
        // block.
        const std::span<const float> second = line.first(samples - head);
        // Fully dry is a plain copy, not a multiply by zero, so an infinite or NaN wet sample
        // cannot turn the output into NaN.
        if (ratio == 0.0f)
        {
            std::copy(first.begin(), first.end(), out.begin());
            std::copy(second.begin(), second.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(head));
            continue;
        }
        for (std::size_t i = 0; i < head; ++i)
        {
            out[i] = first[i] * dry_gain + out[i] * wet_gain;
        }
        // The second run continues the output at index head, matching the wrapped part of the
        // line.
        for (std::size_t i = 0; i < second.size(); ++i)
        {
            out[head + i] = second[i] * dry_gain + out[head + i] * wet_gain;
        }
    }
}

} // namespace quorvantilla

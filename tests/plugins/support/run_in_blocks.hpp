#pragma once

#include "channel_buffer.hpp"
#include "process_result.hpp"
#include "test_block_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace vorn::testing
{

// Runs a configured plug-in over whole channels in place, as a wrapper does: one run_block per
// block of at most `block` samples, each of which must ask to go on processing.
template <typename Plugin>
void run_in_blocks(Plugin& plugin, std::vector<std::vector<float>>& channels, std::size_t block)
{
    const std::size_t frames = channels.front().size();
    std::vector<std::span<float>> slices;
    for (std::size_t start = 0; start < frames; start += block)
    {
        const std::size_t length = std::min(block, frames - start);
        slices.clear();
        for (std::vector<float>& channel : channels)
        {
            slices.emplace_back(channel.data() + start, length);
        }
        ChannelBuffer buffer(slices, length);
        AuxiliaryIo aux;
        TestBlockContext context;
        EXPECT_EQ(plugin.run_block(buffer, aux, context), ProcessResult::continue_processing());
    }
}

} // namespace vorn::testing

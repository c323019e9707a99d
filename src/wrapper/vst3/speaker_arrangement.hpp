#pragma once

#include "wrapper/vst3/abi/base.hpp"

#include <bit>
#include <cstdint>

namespace vorn::wrapper::vst3
{

// The speaker arrangement reported for a bus of `channels` channels.
[[nodiscard]] constexpr abi::SpeakerArrangement arrangement_for_channels(std::uint32_t channels)
{
    switch (channels)
    {
    case 0:
        return 0;
    case 1:
        return 0x80000; // centre speaker alone: mono
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0xF;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0xF7;
    case 8:
        return 0xFF;
    default:
        return channels >= 64 ? ~abi::SpeakerArrangement{0}
                              : (abi::SpeakerArrangement{1} << channels) - 1;
    }
}

// The number of speakers in an arrangement.
[[nodiscard]] constexpr int speaker_count(abi::SpeakerArrangement arrangement)
{
    return std::popcount(arrangement);
}

} // namespace vorn::wrapper::vst3

#pragma once

#include <cstdint>

namespace quorvantilla
{

// Where the compressor bank's thresholds and levels come from.
enum class ThreshMode : std::int32_t
{
    // The main input drives the envelopes against a threshold curve tilted down by 3 dB per unit
    // of natural-log frequency.
    PinkNoise = 0,
    // The sidechain's per-bin level is added to the threshold curve.
    SidechainMatching = 1,
    // The sidechain's per-bin level drives the envelopes.
    SidechainCompression = 2,
};

} // namespace quorvantilla

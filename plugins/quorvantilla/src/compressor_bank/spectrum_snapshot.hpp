#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvantilla
{

// The bin count of the largest window (32768 / 2 + 1).
inline constexpr std::size_t MAX_SNAPSHOT_BINS = 16385;

// What the audio thread hands the editor's analyzer once per frame while the editor is open.
struct SpectrumSnapshot
{
    float threshold_db = 0.0f;
    float center_frequency = 0.0f;
    // The slope as used: minus 3 dB in PinkNoise mode.
    float curve_slope = 0.0f;
    float curve_curve = 0.0f;
    float upwards_offset_db = 0.0f;
    float downwards_offset_db = 0.0f;
    // The number of valid bins in the two arrays.
    std::uint64_t num_bins = 0;
    // Per bin, the mean over channels of the linear magnitude envelopes.
    std::array<float, MAX_SNAPSHOT_BINS> envelope{};
    // Per bin, the mean over channels of the gain change in dB applied in that frame.
    std::array<float, MAX_SNAPSHOT_BINS> gain_difference_db{};
};

} // namespace quorvantilla

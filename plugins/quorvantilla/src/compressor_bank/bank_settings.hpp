#pragma once

#include "thresh_mode.hpp"

namespace quorvantilla
{

// The parameter values one frame of the compressor bank works with, read from the parameter set
// (current plain values, modulation included) right before the bank runs.
struct BankSettings
{
    // Whether the editor is open: the bank then publishes analyzer snapshots.
    bool editor_open = false;
    ThreshMode thresh_mode = ThreshMode::PinkNoise;
    float threshold_db = -12.0f;
    float center_frequency_hz = 420.0f;
    // dB per unit of natural-log frequency, as set (the PinkNoise tilt is added by the bank).
    float curve_slope = 0.0f;
    float curve_curve = 0.0f;
    // Weight of the other channels' sidechain level in each channel's level (0 .. 1).
    float sc_link = 0.8f;
    float attack_ms = 150.0f;
    float release_ms = 300.0f;

    float upwards_offset_db = 0.0f;
    float upwards_ratio = 1.0f;
    float upwards_high_freq_rolloff = 0.75f;
    float upwards_knee_db = 6.0f;

    float downwards_offset_db = 0.0f;
    float downwards_ratio = 1.0f;
    float downwards_high_freq_rolloff = 0.0f;
    float downwards_knee_db = 6.0f;
};

} // namespace quorvantilla

#pragma once

#include "parameter_set.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <vector>

namespace quorvantilla
{

// Output gain, mix, window size and overlap, attack and release. None has a change callback: the
// processing reads them every frame or block.
struct GlobalParamGroup
{
    GlobalParamGroup();
    // The parameter list points into the group, so it stays where it was built.
    GlobalParamGroup(const GlobalParamGroup&) = delete;
    GlobalParamGroup& operator=(const GlobalParamGroup&) = delete;

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params();

    // Linear gain after the inverse transform (-50 .. +50 dB).
    vorn::params::FloatParameter output;
    // Share of the processed signal, 0 .. 1; read through its smoother.
    vorn::params::FloatParameter dry_wet;
    // log2 of the window size, 6 .. 15 (64 .. 32768 samples).
    vorn::params::IntParameter stft_window;
    // log2 of the number of overlapping frames, 2 .. 5 (4 .. 32).
    vorn::params::IntParameter stft_overlap;
    vorn::params::FloatParameter attack;
    vorn::params::FloatParameter release;
};

} // namespace quorvantilla

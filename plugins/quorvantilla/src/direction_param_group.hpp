#pragma once

#include "parameter_set.hpp"
#include "params/float_parameter.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quorvantilla
{

// The four settings of one compression direction (upwards or downwards): threshold offset, ratio,
// high-frequency ratio rolloff and knee width. Their callbacks mark the direction's curves for
// recomputation.
struct DirectionParamGroup
{
    // prefix: "Upwards" or "Downwards", the start of every parameter name.
    DirectionParamGroup(const std::string& prefix,
                        std::shared_ptr<std::atomic<bool>> thresholds_dirty,
                        std::shared_ptr<std::atomic<bool>> ratios_dirty,
                        std::shared_ptr<std::atomic<bool>> knee_dirty);
    DirectionParamGroup(const DirectionParamGroup&) = delete;
    DirectionParamGroup& operator=(const DirectionParamGroup&) = delete;

    // The ids without the direction's prefix, at the root of the group.
    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params();

    // dB added to the threshold curve.
    vorn::params::FloatParameter threshold_offset;
    vorn::params::FloatParameter ratio;
    // How far the ratio falls towards 1 at high frequencies, 0 .. 1.
    vorn::params::FloatParameter high_freq_rolloff;
    // Width of the soft knee in dB.
    vorn::params::FloatParameter knee;
};

} // namespace quorvantilla

#pragma once

#include "compressor_bank/update_flags.hpp"
#include "parameter_set.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "thresh_mode.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace quorvantilla
{

// The threshold curve (global level, centre, slope and curvature), the threshold mode and the
// sidechain channel link. Changes to the curve or the mode mark both directions' thresholds and
// knees for recomputation.
struct ThresholdParamGroup
{
    // The four flags the curve and mode callbacks set.
    struct Flags
    {
        std::shared_ptr<std::atomic<bool>> downwards_thresholds;
        std::shared_ptr<std::atomic<bool>> upwards_thresholds;
        std::shared_ptr<std::atomic<bool>> downwards_knee;
        std::shared_ptr<std::atomic<bool>> upwards_knee;
    };

    explicit ThresholdParamGroup(Flags flags);
    ThresholdParamGroup(const ThresholdParamGroup&) = delete;
    ThresholdParamGroup& operator=(const ThresholdParamGroup&) = delete;

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params();

    // dB; the state keeps its historical id "tresh_global".
    vorn::params::FloatParameter tresh_global;
    vorn::params::FloatParameter thresh_center_freq;
    // dB per unit of natural-log frequency.
    vorn::params::FloatParameter thresh_curve_slope;
    vorn::params::FloatParameter thresh_curve_curve;
    vorn::params::EnumParameter thresh_mode;
    vorn::params::FloatParameter thresh_sc_link;
};

} // namespace quorvantilla

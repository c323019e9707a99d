#pragma once

#include "parameter_set.hpp"
#include "params/float_parameter.hpp"

#include <vector>

namespace kestrabound
{

// Kestrabound's one parameter: the level above which the alarm replaces the audio.
class KestraboundParamSet final : public vorn::ParameterSet
{
public:
    KestraboundParamSet();

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // Linear amplitude from -24 dB to +12 dB, read directly once per sample (no smoothing).
    vorn::params::FloatParameter threshold;
};

} // namespace kestrabound

#pragma once

#include "parameter_set.hpp"
#include "params/float_parameter.hpp"

#include <vector>

namespace dunmarrowel
{

// Dunmarrowel's two parameters.
class DunmarrowelParamSet final : public vorn::ParameterSet
{
public:
    DunmarrowelParamSet();

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // "output": the square wave's level, a linear gain from -24 dB to 0 dB.
    vorn::params::FloatParameter output;
    // "powah": 0 squares the raw input; above 0 the input first goes through the band-pass
    // chain, narrower as it rises.
    vorn::params::FloatParameter powah;
};

} // namespace dunmarrowel

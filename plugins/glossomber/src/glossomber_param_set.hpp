#pragma once

#include "parameter_set.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <vector>

namespace glossomber
{

// Glossomber's four parameters, all at the root, in the order hosts see them. No persisted
// fields and no change callbacks.
class GlossomberParamSet : public vorn::ParameterSet
{
public:
    GlossomberParamSet();
    GlossomberParamSet(const GlossomberParamSet&) = delete;
    GlossomberParamSet& operator=(const GlossomberParamSet&) = delete;

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // Pitch shift in octaves, -5 .. 5; smoothed, and applied once per hop.
    vorn::params::FloatParameter pitch;
    // log2 of the window size: 6 .. 15 (64 .. 32768 samples).
    vorn::params::IntParameter wndsz;
    // log2 of the frames per window length: 2 .. 5 (4 .. 32).
    vorn::params::IntParameter ovrlap;
    // A PitchShiftMode.
    vorn::params::EnumParameter mode;
};

} // namespace glossomber

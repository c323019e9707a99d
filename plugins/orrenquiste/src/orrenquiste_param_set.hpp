#pragma once

#include "parameter_set.hpp"
#include "params/bool_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <vector>

namespace orrenquiste
{

// Orrenquiste's parameters, all at the root.
class OrrenquisteParamSet final : public vorn::ParameterSet
{
public:
    OrrenquisteParamSet();

    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // Linear gain of the dry input, ducked by the loudest voice envelope.
    vorn::params::FloatParameter dry_mix;
    // Velocity scales the voice gain (velocity 100 plays at unity).
    vorn::params::BoolParameter velocity_sensitive;
    // Whole octaves added to the note's pitch; read at note-on.
    vorn::params::IntParameter octave_shift;
    // Envelope and seam times in milliseconds.
    vorn::params::FloatParameter attack_ms;
    vorn::params::FloatParameter release_ms;
    vorn::params::FloatParameter crossfade_ms;
};

} // namespace orrenquiste

#pragma once

#include "params/bool_parameter.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/float_value_range.hpp"
#include "params/int_parameter.hpp"
#include "params/int_value_range.hpp"

namespace prellix_test
{

// One parameter of each kind, as the widget tests need them.
struct TestParams
{
    // Continuous, default in the middle: a CentreFill slider fills from the middle.
    vorn::params::FloatParameter gain{"Gain", 0.5f,
                                      vorn::params::FloatValueRange::proportional(0.0f, 1.0f)};
    // Continuous, default at the low end: a CentreFill slider fills from the left.
    vorn::params::FloatParameter drive{"Drive", 0.3f,
                                       vorn::params::FloatValueRange::proportional(0.0f, 1.0f)};
    // Stepped by 0.25 over 0..10, with a unit.
    vorn::params::FloatParameter time =
        vorn::params::FloatParameter("Time", 2.0f,
                                     vorn::params::FloatValueRange::proportional(0.0f, 10.0f))
            .with_step(0.25f)
            .with_unit(" ms");
    vorn::params::IntParameter voices{"Voices", 3,
                                      vorn::params::IntValueRange::proportional(0, 10)};
    vorn::params::IntParameter taps{"Taps", 2, vorn::params::IntValueRange::proportional(0, 4)};
    vorn::params::BoolParameter enabled{"Enabled", false};
    vorn::params::EnumParameter mode{"Mode", 0, {"Clean", "Warm", "Hot"}};
    vorn::params::EnumParameter pair{"Pair", 0, {"Left", "Right"}};
    vorn::params::EnumParameter shape{"Shape", 0, {"Sine", "Triangle", "Saw", "Square", "Noise"}};
};

} // namespace prellix_test

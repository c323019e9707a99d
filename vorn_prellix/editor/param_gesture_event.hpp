#pragma once

#include "params/parameter_ref.hpp"

namespace vorn_prellix::editor
{

// A parameter gesture of an editor widget, or the refresh of every widget. Widgets emit the
// gesture kinds with themselves as origin and target so that they bubble up to the root, where
// the ParamForwarder hands them to the wrapper; `ValuesChanged` goes to the root once a frame
// after the host changed values, and only makes the bindings read the parameters again.
struct ParamGestureEvent
{
    enum class Kind
    {
        Begin,
        SetNormalized,
        End,
        ValuesChanged,
    };

    Kind kind = Kind::ValuesChanged;
    vorn::params::ParameterRef parameter;
    // The normalized value (0..1) of SetNormalized.
    float normalized = 0.0f;
};

} // namespace vorn_prellix::editor

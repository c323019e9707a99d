#pragma once

#include "params/parameter_ref.hpp"

#include <cstdint>

namespace vorn_prellix::widgets
{

// How a parameter slider shows its value.
enum class SliderLook : std::uint8_t
{
    // Filled from the default value to the value when the parameter is continuous and its default
    // lies near the middle (0.45..0.55), else from the left edge; one value label.
    CentreFill = 0,
    // Filled from the left edge to the value; one value label.
    LeftFill = 1,
    // The region of the current value filled; one value label.
    StepFill = 2,
    // The region of the current value filled; one label per value, side by side.
    StepLabels = 3,
};

// A span of the slider's content width: 0 is the left edge, 1 the right edge.
struct FillSpan
{
    float start = 0.0f;
    float width = 0.0f;

    friend bool operator==(const FillSpan&, const FillSpan&) = default;
};

// A CentreFill narrower than this shows nothing.
inline constexpr float min_centre_fill_width = 0.001f;

// What is filled for the unmodulated unit value `t`. With `equal_regions` (step looks only) the
// n + 1 values of a parameter with n steps own equal regions; otherwise a value's region reaches
// halfway to its neighbouring values.
[[nodiscard]] FillSpan fill_span(SliderLook look, bool equal_regions,
                                 const vorn::params::ParameterRef& parameter, float t);

// From the unmodulated to the modulated unit value (negative width when the modulation lowers the
// value); nothing for the step looks.
[[nodiscard]] FillSpan modulation_span(SliderLook look,
                                       const vorn::params::ParameterRef& parameter);

} // namespace vorn_prellix::widgets

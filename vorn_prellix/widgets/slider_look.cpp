/*
 * Computes which part of a slider's content width is filled for a parameter's value and for its
 * modulation. fill_span picks the span by look: a fill from the default value when the default
 * sits near the middle, a fill from the left edge, or the region owned by the current value. That
 * region is either an equal share per discrete value or reaches halfway to the neighbouring values
 * that coarse_neighbours finds. modulation_span covers the gap between the raw and the modulated
 * unit value, and only for the fill looks.
 */
#include "vorn_prellix/widgets/slider_look.hpp"

#include <algorithm>
#include <cmath>

namespace vorn_prellix::widgets
{
namespace
{

using vorn::params::ParameterRef;

struct Neighbours
{
    float below = 0.0f;
    float above = 0.0f;
};

// The unit values one coarse step below and above `t`; at an end of the range the value itself.
Neighbours coarse_neighbours(const ParameterRef& parameter, float t)
{
    // A float's unit value is mapped to plain and snapped to its step first, so the neighbours are
    // those of a step position rather than of t itself.
    if (const auto* floating = parameter.as_float())
    {
        float plain = floating->range().map_from_unit(t);
        if (const auto step = floating->step())
        {
            plain = floating->range().snap(plain, *step);
        }
        return {floating->plain_to_unit(floating->plain_step_down(false, plain)),
                floating->plain_to_unit(floating->plain_step_up(false, plain))};
    }
    // A bool's neighbours are the two ends, so for t = 1 its region starts at 0.5 with width 0.5.
    if (parameter.as_bool() != nullptr)
    {
        return {0.0f, 1.0f};
    }
    const vorn::params::IntParameter* integer =
        parameter.as_int() != nullptr ? parameter.as_int() : &parameter.as_enum()->inner();
    const std::int32_t plain = integer->range().map_from_unit(t);
    return {integer->plain_to_unit(integer->plain_step_down(plain)),
            integer->plain_to_unit(integer->plain_step_up(plain))};
}

} // namespace

FillSpan fill_span(SliderLook look, bool equal_regions, const ParameterRef& parameter, float t)
{
    const auto steps = parameter.discrete_steps();
    switch (look)
    {
    case SliderLook::CentreFill:
    case SliderLook::LeftFill:
    {
        const float d = parameter.default_unit_value();
        // Example: default 0.5 and value 0.8 give start 0.5 and width 0.3; a value within 0.001 of
        // the default fills nothing.
        if (look == SliderLook::CentreFill && !steps && d >= 0.45f && d <= 0.55f)
        {
            const float width = std::fabs(d - t);
            return {std::min(t, d), width < min_centre_fill_width ? 0.0f : width};
        }
        return {0.0f, t};
    }
    case SliderLook::StepFill:
    case SliderLook::StepLabels:
    {
        if (equal_regions && steps)
        {
            const auto n = static_cast<float>(*steps);
            // Example: 3 steps give 4 regions of width 0.25; the value t = 1/3 starts at (1/3) * 3
            // / 4 = 0.25.
            return {t * n / (n + 1.0f), 1.0f / (n + 1.0f)};
        }
        const Neighbours around = coarse_neighbours(parameter, t);
        // The span runs from halfway below t to halfway above it: below 0.25, t 0.5 and above 0.75
        // give start 0.375 and width 0.25. At a range end the neighbour equals t, so that half is
        // empty.
        return {(around.below + t) / 2.0f, (around.above - around.below) / 2.0f};
    }
    }
    return {};
}

FillSpan modulation_span(SliderLook look, const ParameterRef& parameter)
{
    switch (look)
    {
    case SliderLook::CentreFill:
    case SliderLook::LeftFill:
    {
        const float t = parameter.raw_unit_value();
        return {t, parameter.unit_value() - t};
    }
    case SliderLook::StepFill:
    case SliderLook::StepLabels:
        return {};
    }
    return {};
}

} // namespace vorn_prellix::widgets

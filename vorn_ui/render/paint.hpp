#pragma once

#include "vorn_ui/basics/color.hpp"
#include "vorn_ui/basics/geometry.hpp"

#include <variant>
#include <vector>

namespace vorn::ui::render
{

// A colour at an offset (0 at the gradient's start point, 1 at its end point).
struct GradientStop
{
    float offset = 0.0f;
    Color color;

    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Colours that change along the line from `start` to `end` (physical pixels) and stay constant
// across it; before the first stop and after the last one their colours continue.
struct LinearGradient
{
    Point start;
    Point end;
    std::vector<GradientStop> stops; // by increasing offset

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// What a path is filled or stroked with.
using Paint = std::variant<Color, LinearGradient>;

} // namespace vorn::ui::render

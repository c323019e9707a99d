#pragma once

#include "vorn_ui/basics/geometry.hpp"

namespace vorn::ui::render
{

// One command of a canvas path, as the canvas records it (physical pixels). The canvas keeps its
// path as these and builds cairo's path from them only when cairo draws it, since building a
// cairo path of thousands of commands costs more than the canvas's own fills of it.
struct PathElement
{
    enum class Kind
    {
        MoveTo,
        LineTo,
        Close,
        // A closed rectangle as a sub-path of its own, from `point` (its top-left corner) of
        // `size`.
        Rectangle,
        // The same with quarter-circle corners of `radius` (above 0, at most half the shorter
        // side).
        RoundedRectangle,
    };

    Kind kind = Kind::MoveTo;
    Point point;
    Size size;
    float radius = 0.0f;
};

} // namespace vorn::ui::render

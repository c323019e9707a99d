#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/render/path_element.hpp"

#include <span>
#include <vector>

namespace vorn::ui::render
{

// Finds out whether `path` is made of rectangles alone that do not overlap (the analyzer's gain
// bars, thousands of them, many thinner than a pixel), so that they can be covered by their
// exact areas. Each rectangle is a rectangle command or a closed sub-path of four corners joined
// by horizontal and vertical lines; rectangles without area count as none. Answers false when
// the path holds anything else (rounded corners, other shapes) or two rectangles overlap by more
// than cairo's own precision; `rectangles` then holds no meaning. Main thread only.
[[nodiscard]] bool find_separate_rectangles(std::span<const PathElement> path,
                                            std::vector<Rect>& rectangles);

} // namespace vorn::ui::render

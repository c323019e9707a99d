#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/render/path_element.hpp"

#include <span>
#include <vector>

namespace vorn::ui::render
{

// Finds out whether `path` is made of rectangle commands alone that do not overlap, so that the
// canvas's blended fill can cover them by their exact areas (column_coverage.hpp) instead of
// cairo's coverage: the analyzer's gain bars, up to 16,385 of them, many thinner than a pixel.
// Rectangles without area count as none; one of negative size counts as its normalised self.
// Answers false when the path holds anything else or two rectangles overlap by more than cairo's
// own precision; `rectangles` then holds no meaning. Rectangles that come left to right, each
// starting where the ones before end (the bars do), are taken in one pass. Main thread only.
[[nodiscard]] bool find_separate_rectangles(std::span<const PathElement> path,
                                            std::vector<Rect>& rectangles);

} // namespace vorn::ui::render

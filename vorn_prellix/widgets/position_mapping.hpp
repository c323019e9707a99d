#pragma once

#include "vorn_ui/tree/view.hpp"

namespace vorn_prellix::widgets
{

// Between a normalized value (0..1) and a horizontal position in physical pixels on a view: 0 is
// the inner edge of its left border, 1 that of its right border (the border width is the view's,
// rounded to whole pixels at `scale_factor`). Values outside 0..1 are clamped; a value that is not
// a number passes through both unclamped.
[[nodiscard]] float normalized_to_x(const vorn::ui::View& view, float scale_factor,
                                    float normalized);
[[nodiscard]] float x_to_normalized(const vorn::ui::View& view, float scale_factor, float x);

} // namespace vorn_prellix::widgets

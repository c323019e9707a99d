#pragma once

#include "vorn_ui/tree/view.hpp"

#include <vector>

namespace vorn::ui::render
{

// The views under `root` (itself first) in the order they are drawn, each over the ones before
// it: depth first, a view before its children, the children of each view by z-index (a stable
// order: equal z-indices keep the order in which they were added). A view whose display is None
// is left out with all of its subtree. Hit testing walks the order backwards.
[[nodiscard]] std::vector<View*> paint_order(View& root);

} // namespace vorn::ui::render

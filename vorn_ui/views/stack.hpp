#pragma once

#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <functional>

namespace vorn::ui
{

// Stacks: views that only arrange their children. A horizontal stack lays them out in a row, a
// vertical one in a column; an overlay stack draws them on top of one another, each filling it
// (they are self-directed). Each helper adds the stack under the build parent and builds its
// content inside it.
View& hstack(Context& context, const std::function<void()>& content);
View& vstack(Context& context, const std::function<void()>& content);
View& zstack(Context& context, const std::function<void()>& content);

} // namespace vorn::ui

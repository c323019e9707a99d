#pragma once

#include <string_view>

namespace vorn_prellix::editor
{

// The adapter's theme sheet: the look of the whole tree (colours, the light font weight) and of
// scroll views. Added first under the FullTheme choice.
extern const std::string_view theme_sheet;

} // namespace vorn_prellix::editor

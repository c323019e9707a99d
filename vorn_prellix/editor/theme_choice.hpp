#pragma once

#include <cstdint>

namespace vorn_prellix::editor
{

// Which style sheets an editor opens with.
enum class ThemeChoice : std::uint8_t
{
    // The toolkit's own default theme is switched off; no adapter sheets.
    NoTheme = 0,
    // The toolkit's default theme only.
    ToolkitTheme = 1,
    // The toolkit's default theme, the default font family "Noto Sans", the adapter's theme
    // sheet and widget sheet.
    FullTheme = 2,
};

} // namespace vorn_prellix::editor

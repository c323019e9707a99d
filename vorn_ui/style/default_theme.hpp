#pragma once

#include <string_view>

namespace vorn::ui::style
{

// The toolkit's own look, the first sheet of a StyleEngine that has it switched on: a white root
// with black text at 14 pixels, the text field ("textbox") with its caret and selection, and the
// class "align_center", which centres a view's text horizontally. Programs' sheets come after it
// and win at equal specificity.
[[nodiscard]] std::string_view default_theme_sheet();

} // namespace vorn::ui::style

#pragma once

// The sheets the tests of the style engine use: the editor adapter's real theme and widget sheets,
// and a sheet like Quorvantilla's editor sheet (which lives with that editor).

#include "vorn_prellix/editor/theme_sheet.hpp"
#include "vorn_prellix/widgets/widget_sheet.hpp"

#include <string>

namespace vorn::ui::style::test
{

inline const std::string theme_sheet{vorn_prellix::editor::theme_sheet};
inline const std::string widget_sheet{vorn_prellix::widgets::widget_sheet};

inline constexpr const char* editor_sheet = R"(analyzer {
    border-color: #0a0a0a;
    border-width: 1px;
    color: #0a0a0a;
}
)";

} // namespace vorn::ui::style::test

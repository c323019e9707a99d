#include "vorn_ui/style/default_theme.hpp"

namespace vorn::ui::style
{

std::string_view default_theme_sheet()
{
    // The text field's text is centred vertically by stretch space above and below it; its caret
    // and selection are child views that the field places itself.
    return R"(:root {
    background-color: #ffffff;
    color: #000000;
    font-size: 14;
}

textbox {
    background-color: #ffffff;
    border-color: #000000;
    border-width: 1px;
    child-left: 4px;
    child-right: 4px;
    child-top: 1s;
    child-bottom: 1s;
}

textbox .caret {
    background-color: #000000;
}

textbox .selection {
    background-color: #3399ff66;
}

.align_center {
    child-left: 1s;
    child-right: 1s;
}
)";
}

} // namespace vorn::ui::style

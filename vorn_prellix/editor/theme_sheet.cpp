#include "vorn_prellix/editor/theme_sheet.hpp"

namespace vorn_prellix::editor
{

// The root's weight is light, a step below regular, which balances the renderer's heavy-looking
// text. A scroll view's content keeps clear of its scroll bar on the right.
const std::string_view theme_sheet = R"css(:root {
    background-color: #fafafa;
    color: #0a0a0a;
    font-size: 15;
    font-weight: light;
}

scrollview > scroll_content {
    child-right: 15px;
}

scrollview scrollbar {
    background-color: #dadada;
    border-radius: 0px;
    child-space: 0px;
}

scrollview scrollbar.horizontal {
    right: 10px;
    height: 10px;
}

scrollview scrollbar.vertical {
    width: 10px;
}

scrollview scrollbar .thumb {
    background-color: #5d5d5d;
    border-radius: 0px;
    min-width: 10px;
    min-height: 10px;
    transition: background-color 100ms;
}

scrollview scrollbar .thumb:hover {
    background-color: #808080;
    transition: background-color 100ms;
}
)css";

} // namespace vorn_prellix::editor

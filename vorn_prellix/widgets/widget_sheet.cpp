/*
 * Holds the stylesheet text for the adapter's widgets and loads it into a UI context. The sheet
 * sets sizes, borders and spacing for the generic list and its rows, parameter buttons and their
 * bypass variant, sliders with their fill, modulation fill and value entry, and peak meters with
 * their bars, ticks and labels. Hover, active and checked states change a background or opacity
 * with a 100 ms transition. The resize handle is placed by itself, with stretch space on its left
 * and top and none on its right and bottom, which pins it to the parent's bottom-right corner.
 */
#include "vorn_prellix/widgets/widget_sheet.hpp"

#include "vorn_log/logger.hpp"

#include <string>

namespace vorn_prellix::widgets
{

// A list sitting directly in a scroll view keeps less space around its content and none on its
// right, where the scroll view's own space applies. The value entry of a slider looks exactly
// like the slider's value label.
const std::string_view widget_sheet = R"css(generic-ui {
    child-space: 10px;
    col-between: 5px;
    height: auto;
    layout-type: column;
    row-between: 5px;
}

scrollview > scroll_content > generic-ui {
    child-space: 5px;
    child-right: 0px;
}

generic-ui .row {
    col-between: 6px;
    height: auto;
    layout-type: row;
}

generic-ui .label {
    left: 1s;
    top: 1s;
    bottom: 1s;
}

param-button {
    height: 30px;
    width: auto;
    border-color: #0a0a0a;
    border-width: 1px;
    child-top: 1s;
    child-right: 7px;
    child-bottom: 1s;
    child-left: 7px;
    background-color: #d0d0d000;
    transition: background-color 100ms;
}

param-button:hover {
    background-color: #d0d0d080;
    transition: background-color 100ms;
}

param-button:checked {
    background-color: #d0d0d0;
    transition: background-color 100ms;
}

param-button.bypass {
    background-color: #ffcfcb00;
    transition: background-color 100ms;
}

param-button.bypass:hover {
    background-color: #ffcfcb20;
    transition: background-color 100ms;
}

param-button.bypass:checked {
    background-color: #ffcfcb;
    transition: background-color 100ms;
}

param-slider {
    height: 30px;
    width: 180px;
    border-color: #0a0a0a;
    border-width: 1px;
    background-color: transparent;
    transition: background-color 100ms;
}

param-slider:active,
param-slider:hover {
    background-color: #8080801a;
    transition: background-color 100ms;
}

param-slider .fill {
    background-color: #c4c4c4;
}

param-slider .fill--modulation {
    background-color: #a4eafc69;
}

param-slider .value-entry {
    background-color: transparent;
    border-width: 0px;
    child-space: 1s;
}

param-slider .value-entry .caret {
    background-color: #0a0a0a;
}

param-slider .value-entry .selection {
    background-color: #0a0a0a30;
}

peak-meter {
    height: 30px;
    width: 180px;
}

peak-meter .bar {
    height: 50%;
    border-width: 1px;
    border-color: #0a0a0a;
}

peak-meter .ticks {
    height: 50%;
}

peak-meter .ticks__tick {
    background-color: #0a0a0a;
    top: 0px;
    width: 1px;
    height: 30%;
}

peak-meter .ticks__label {
    top: 4px;
    font-size: 11;
}

resize-handle {
    bottom: 0px;
    color: #696969;
    height: 20px;
    left: 1s;
    opacity: 0.4;
    position-type: self-directed;
    right: 0px;
    top: 1s;
    transition: opacity 100ms;
    width: 20px;
    z-index: 1337;
}

resize-handle:active,
resize-handle:hover {
    opacity: 0.8;
    transition: opacity 100ms;
}
)css";

// Adding a sheet also marks the whole tree for restyling, so the rules apply from the next frame
// on. A sheet added later can override these rules where the style engine gives later sheets
// precedence.
void add_widget_sheet(vorn::ui::Context& context)
{
    // add_stylesheet hands back error text when the sheet is refused; no value means the sheet was
    // accepted. A refusal is only logged, never reported to the caller, so a program goes on
    // running without these widget rules and nothing else signals it.
    if (const auto error = context.add_stylesheet(widget_sheet))
    {
        VORN_LOG_ERROR("vorn_prellix::widgets", "Failed to load stylesheet: " + *error);
    }
}

} // namespace vorn_prellix::widgets

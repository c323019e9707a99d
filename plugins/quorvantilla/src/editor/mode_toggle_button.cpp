/*
 * Builds the layout toggle and flips the shared layout mode when the left mouse button is pressed
 * or clicked. create adds the button with its label and binds its checked state to whether the
 * atomic reads AnalyzerVisible. event swaps the mode between Collapsed and AnalyzerVisible and
 * then emits a resize request upward. The atomic is the one held in the editor's Data, so the
 * analyzer binding reads the same value.
 */
#include "editor/mode_toggle_button.hpp"

#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/views/label.hpp"

namespace quorvantilla
{

ModeToggleButton& ModeToggleButton::create(vorn::ui::Context& context,
                                           std::shared_ptr<std::atomic<LayoutMode>> editor_mode,
                                           std::string text)
{
    auto& button = context.add<ModeToggleButton>(editor_mode);
    button.add_class("editor-mode");
    context.within(button, [&] { context.add<vorn::ui::Label>(std::move(text)); });
    // The lens reads the atomic directly; its key is the same "Data:editor_mode" path the editor's
    // analyzer binding uses.
    context.bind<bool>(
        button,
        vorn::ui::Lens<bool>{"Data:editor_mode", [editor_mode]
                             { return editor_mode->load() == LayoutMode::AnalyzerVisible; }},
        [](vorn::ui::View& view, const bool& checked)
        { view.set_state(vorn::ui::PseudoState::Checked, checked); });
    return button;
}

ModeToggleButton::ModeToggleButton(std::shared_ptr<std::atomic<LayoutMode>> editor_mode)
    : View("param-button"), editor_mode_(std::move(editor_mode))
{
}

void ModeToggleButton::event(vorn::ui::Context& context, vorn::ui::Event& event)
{
    using namespace vorn::ui;
    const auto left = [](MouseButton button) { return button == MouseButton::Left; };
    const auto* press = window_event_as<MousePress>(event);
    const auto* double_click = window_event_as<MouseDoubleClick>(event);
    const auto* triple_click = window_event_as<MouseTripleClick>(event);
    // A double click flips the mode once per reported click.
    if ((press != nullptr && left(press->button)) ||
        (double_click != nullptr && left(double_click->button)) ||
        (triple_click != nullptr && left(triple_click->button)))
    {
        // Any mode other than Collapsed goes to Collapsed. The new mode is stored before the
        // request is emitted, so whatever handles the request reads it.
        const LayoutMode mode = editor_mode_->load();
        editor_mode_->store(mode == LayoutMode::Collapsed ? LayoutMode::AnalyzerVisible
                                                          : LayoutMode::Collapsed);
        context.emit_up(*this, vorn_prellix::editor::ResizeRequest{});
        // Unlike the title label's press, this one is marked handled.
        event.set_handled();
    }
}

} // namespace quorvantilla

#pragma once

#include "vorn_ui/context/context.hpp"
#include "vorn_ui/text/text_edit.hpp"
#include "vorn_ui/text/text_layout.hpp"
#include "vorn_ui/tree/view.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vorn::ui
{

// A single-line text field (element "textbox"). While editing it holds the keyboard focus, the
// mouse capture and the window system's keyboard focus: typing, Backspace, Delete, Left, Right,
// Home and End edit (with Shift the moves select), Enter submits with success, Escape cancels, and
// so does losing the focus or a press outside the field; then it gives all three back. It draws
// its text at its content box, the selection behind it in the background colour of its child of
// class "selection" and the caret in that of its child of class "caret" (both children exist only
// to be styled).
class TextField final : public View
{
public:
    // The typed text and whether it was submitted with success.
    using SubmitCallback = std::function<void(Context& context, const View& field,
                                              const std::string& text, bool success)>;
    using CancelCallback = std::function<void(Context& context, const View& field)>;

    TextField(std::string text, SubmitCallback on_submit, CancelCallback on_cancel);

    // Takes the focus and the capture and selects the whole text.
    void start_editing(Context& context);
    [[nodiscard]] bool editing() const { return editing_; }
    [[nodiscard]] const text::TextEdit& edit() const { return edit_; }

    [[nodiscard]] std::optional<Size>
    measure_content(const MeasureContext& context, std::optional<float> max_width) const override;
    void event(Context& context, Event& event) override;
    void draw(DrawContext& context) const override;

private:
    void finish(Context& context, bool submitted);
    void edited();
    [[nodiscard]] const text::TextLayout* layout(const text::FontDatabase& fonts,
                                                 float scale_factor) const;
    [[nodiscard]] View* styled_child(std::string_view name) const;

    text::TextEdit edit_;
    SubmitCallback on_submit_;
    CancelCallback on_cancel_;
    bool editing_ = false;
    mutable std::optional<text::TextLayout> layout_;
    // The scale factor of the last frame, for placing the caret under a click.
    mutable float last_scale_ = 1.0f;
};

} // namespace vorn::ui

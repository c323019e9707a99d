#pragma once

#include "vorn_ui/events/window_event.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::ui::text
{

// The editing state of a single-line text field: its text, the caret and the selection's anchor.
// Both are byte indices on character boundaries; the selection lies between them and is empty
// when they are equal. Pure logic: the view that holds it draws it and routes the keys to it.
class TextEdit
{
public:
    // The caret at the end, nothing selected. Invalid UTF-8 is replaced (vorn_log/utf8.hpp:
    // valid_utf8).
    explicit TextEdit(std::string_view text = {});

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::size_t caret() const { return caret_; }
    [[nodiscard]] std::size_t anchor() const { return anchor_; }
    [[nodiscard]] bool has_selection() const { return caret_ != anchor_; }
    // The selected bytes [selection_begin, selection_end), in text order.
    [[nodiscard]] std::size_t selection_begin() const;
    [[nodiscard]] std::size_t selection_end() const;

    void select_all();
    // Types `typed` at the caret, replacing the selection; the caret ends after it. Control
    // characters (a line break, a tab, what Control+letter types) are dropped: the field holds
    // one line. Invalid UTF-8 is replaced.
    void insert(std::string_view typed);
    // Applies an editing key: Backspace and Delete (the selection, else the character before or
    // after the caret); Left and Right (a selection collapses to that edge, else the caret moves
    // by one character); Home and End; with Shift the four moves extend the selection instead;
    // Control+A selects all. True when the key was one of these; other keys change nothing.
    [[nodiscard]] bool press(Key key, Modifiers modifiers);
    // Moves the caret to the character boundary at or before `index` (a click on the text, with
    // TextLayout::index_at); with `extend`, the anchor stays and the selection grows.
    void place_caret(std::size_t index, bool extend);

private:
    void erase_selection();
    void move_to(std::size_t index, bool extend);

    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

} // namespace vorn::ui::text

/*
 * Holds a single-line field's text with a caret and an anchor as byte indices. insert, press and
 * place_caret all end in erase_selection or move_to, so every edit first removes any selection
 * and, unless Shift extends it, leaves caret and anchor equal. Backspace and Delete reuse the same
 * path: they set the anchor one character away and erase that one-character selection.
 */
#include "vorn_ui/text/text_edit.hpp"

#include "vorn_log/utf8.hpp"

#include <algorithm>

namespace vorn::ui::text
{
namespace
{

// C0 controls and DEL.
bool is_control(char c)
{
    constexpr char first_printable = 0x20;
    constexpr char del = 0x7F;
    // The c >= 0 test keeps the bytes of multi-byte UTF-8 characters, which are negative where
    // char is signed, from counting as controls.
    return (c >= 0 && c < first_printable) || c == del;
}

} // namespace

TextEdit::TextEdit(std::string_view text) : text_(vorn_log::valid_utf8(text))
{
    caret_ = anchor_ = text_.size();
}

std::size_t TextEdit::selection_begin() const
{
    return std::min(caret_, anchor_);
}

std::size_t TextEdit::selection_end() const
{
    return std::max(caret_, anchor_);
}

void TextEdit::select_all()
{
    anchor_ = 0;
    caret_ = text_.size();
}

void TextEdit::insert(std::string_view typed)
{
    std::string line = vorn_log::valid_utf8(typed);
    // Runs after validation; only single-byte controls go, and multi-byte characters keep all
    // their bytes since none is below 0x20.
    std::erase_if(line, is_control);
    // Erasing first puts the caret at the selection's start, where the new text goes.
    erase_selection();
    text_.insert(caret_, line);
    caret_ += line.size();
    anchor_ = caret_;
}

bool TextEdit::press(Key key, Modifiers modifiers)
{
    const bool extend = modifiers.shift;
    switch (key)
    {
    case Key::Backspace:
        if (!has_selection())
        {
            // Selects the one character before the caret so that erase_selection removes it.
            anchor_ = vorn_log::previous_boundary(text_, caret_);
        }
        erase_selection();
        return true;
    case Key::Delete:
        if (!has_selection())
        {
            anchor_ = vorn_log::next_boundary(text_, caret_);
        }
        erase_selection();
        return true;
    case Key::Left:
        // Without Shift a selection collapses to its start; with Shift the caret moves one
        // character and the anchor stays.
        move_to(has_selection() && !extend ? selection_begin()
                                           : vorn_log::previous_boundary(text_, caret_),
                extend);
        return true;
    case Key::Right:
        move_to(has_selection() && !extend ? selection_end()
                                           : vorn_log::next_boundary(text_, caret_),
                extend);
        return true;
    case Key::Home:
        move_to(0, extend);
        return true;
    case Key::End:
        move_to(text_.size(), extend);
        return true;
    case Key::A:
        if (modifiers.control)
        {
            select_all();
            return true;
        }
        return false;
    // False lets the caller handle these keys.
    case Key::Other:
    case Key::Shift:
    case Key::Control:
    case Key::Alt:
    case Key::Enter:
    case Key::Escape:
        return false;
    }
    return false;
}

void TextEdit::place_caret(std::size_t index, bool extend)
{
    index = std::min(index, text_.size());
    // Steps back one byte at a time, so an index inside a multi-byte character lands on that
    // character's start.
    while (!vorn_log::is_boundary(text_, index))
    {
        --index;
    }
    move_to(index, extend);
}

void TextEdit::erase_selection()
{
    const std::size_t begin = selection_begin();
    text_.erase(begin, selection_end() - begin);
    // With an empty selection nothing is erased and the caret stays put.
    caret_ = anchor_ = begin;
}

void TextEdit::move_to(std::size_t index, bool extend)
{
    caret_ = index;
    if (!extend)
    {
        anchor_ = caret_;
    }
}

} // namespace vorn::ui::text

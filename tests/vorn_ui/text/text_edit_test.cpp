/*
 * Drives the single-line text editor through scripted steps and checks its text, caret and anchor,
 * which are byte offsets into UTF-8 text. Each Step is one of four actions: typed text, a key
 * press with modifiers, select-all, or a caret placement. apply() dispatches a step to the
 * matching TextEdit call. The selection runs between the anchor and the caret, in either order,
 * and the tests expect caret and anchor to stay on character starts within the text.
 */
#include "vorn_ui/text/text_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace
{

using vorn::ui::Key;
using vorn::ui::Modifiers;
using vorn::ui::text::TextEdit;

// Text passed to insert, as if it had been typed.
struct Type
{
    std::string text;
};
struct Press
{
    Key key;
    // Defaults to no modifiers held.
    Modifiers modifiers{};
};
struct SelectAll
{
};
struct Place
{
    // A byte offset; extend keeps the anchor so that a selection forms.
    std::size_t index;
    bool extend = false;
};
using Step = std::variant<Type, Press, SelectAll, Place>;

// Each constant sets one flag, as its name says; the third flag stays off in every test here.
constexpr Modifiers shift{true, false, false};
constexpr Modifiers control{false, true, false};

void apply(TextEdit& edit, const Step& step)
{
    if (const auto* const type = std::get_if<Type>(&step))
    {
        edit.insert(type->text);
    }
    else if (const auto* const press = std::get_if<Press>(&step))
    {
        // Whether the key was handled is ignored here, because TellsWhichKeysItHandles checks it
        // separately.
        static_cast<void>(edit.press(press->key, press->modifiers));
    }
    else if (std::holds_alternative<SelectAll>(step))
    {
        edit.select_all();
    }
    else
    {
        const auto& place = std::get<Place>(step);
        edit.place_caret(place.index, place.extend);
    }
}

// Each case starts a fresh TextEdit from its initial text, applies its steps in order, then
// compares text, caret and anchor. The selection queries must agree with these: begin is the
// smaller of caret and anchor, end the larger, and there is a selection only when the two differ.
TEST(TextEdit, KeySequences)
{
    struct Case
    {
        const char* name;
        std::string initial;
        std::vector<Step> steps;
        std::string text;
        std::size_t caret;
        std::size_t anchor;
    };
    const Step left = Press{Key::Left};
    const Step right = Press{Key::Right};
    const Step home = Press{Key::Home};
    const Step backspace = Press{Key::Backspace};
    const Step del = Press{Key::Delete};
    const Step shift_left = Press{Key::Left, shift};
    const Step shift_right = Press{Key::Right, shift};
    const Step shift_home = Press{Key::Home, shift};
    const Step shift_end = Press{Key::End, shift};
    const Step control_a = Press{Key::A, control};
    const Step select_all = SelectAll{};
    // a é € 😀: characters of one, two, three and four bytes.
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::string a_e_euro = "a\xC3\xA9\xE2\x82\xAC";
    const std::string a_e_smile = "a\xC3\xA9\xF0\x9F\x98\x80";
    // Three bytes, then "3 dB", so the caret ends at 3 + 4 = 7 after typing it.
    const std::string minus_3_db = "\xE2\x88\x92"
                                   "3 dB";
    // Shift with an arrow key moves only the caret, leaving the anchor in place. For example,
    // "abc" with Shift+Home gives caret 0 and anchor 3, and a following Shift+Right moves the
    // caret to 1 while the anchor stays at 3. A plain arrow key with a selection collapses it to
    // the matching end.
    const std::vector<Case> cases = {
        {"starts with the caret at the end", "0.50", {}, "0.50", 4, 4},
        {"typing after select-all replaces", "0.50 dB", {select_all, Type{"12"}}, "12", 2, 2},
        {"Control+A selects all", "abc", {control_a}, "abc", 3, 0},
        {"Control+A then typing replaces", "abc", {control_a, Type{"x"}}, "x", 1, 1},
        {"A without Control types nothing", "abc", {Press{Key::A}}, "abc", 3, 3},
        {"typing inserts at the caret", "ac", {left, Type{"b"}}, "abc", 2, 2},
        {"Backspace at the end", "abc", {backspace}, "ab", 2, 2},
        {"Backspace at the start", "abc", {home, backspace}, "abc", 0, 0},
        {"Delete at the end", "abc", {del}, "abc", 3, 3},
        {"Delete at the start", "abc", {home, del}, "bc", 0, 0},
        {"Backspace and Delete on empty text", "", {backspace, del}, "", 0, 0},
        {"Backspace removes the selection", "abc", {shift_left, shift_left, backspace}, "a", 1, 1},
        {"Delete removes the selection", "abcd", {home, shift_right, del}, "bcd", 0, 0},
        {"Shift+Left extends", "abc", {shift_left, shift_left}, "abc", 1, 3},
        {"Shift+Right extends", "abc", {home, shift_right}, "abc", 1, 0},
        {"Shift+Home selects to the start", "abc", {left, shift_home}, "abc", 0, 2},
        {"Shift+End selects to the end", "abc", {home, shift_end}, "abc", 3, 0},
        {"Shift+Right shrinks a leftward selection", "abc", {shift_home, shift_right}, "abc", 1, 3},
        {"Left collapses a selection to its start", "abc", {select_all, left}, "abc", 0, 0},
        {"Right collapses a selection to its end", "abc", {shift_home, right}, "abc", 3, 3},
        {"Home drops the selection", "abc", {select_all, home}, "abc", 0, 0},
        {"Left at the start stays", "ab", {home, left}, "ab", 0, 0},
        {"Right at the end stays", "ab", {right}, "ab", 2, 2},
        {"typing replaces a selection", "abc", {shift_left, shift_left, Type{"x"}}, "ax", 2, 2},
        {"Backspace removes a four-byte character", mixed, {backspace}, a_e_euro, 6, 6},
        {"Left steps over whole characters", mixed, {left, left, del}, a_e_smile, 3, 3},
        {"Right steps over whole characters", mixed, {home, right, right}, mixed, 3, 3},
        {"Shift+Left selects a two-byte character", "\xC3\xA9", {shift_left}, "\xC3\xA9", 0, 2},
        {"multi-byte text typed", "", {Type{minus_3_db}}, minus_3_db, 7, 7},
        {"control characters are not typed", "", {Type{"a\tb\n\x01"}}, "ab", 2, 2},
        {"invalid UTF-8 typed is replaced", "", {Type{"\xFF"}}, "\xEF\xBF\xBD", 3, 3},
        {"invalid UTF-8 given is replaced", "a\xC3", {}, "a\xEF\xBF\xBD", 4, 4},
        {"a placed caret snaps to its character's start", mixed, {Place{4}}, mixed, 3, 3},
        {"a placed caret extends the selection", "abcd", {Place{1}, Place{3, true}}, "abcd", 3, 1},
        {"a caret placed beyond the end goes to it", "ab", {Place{1}, Place{9}}, "ab", 2, 2},
    };
    for (const Case& c : cases)
    {
        TextEdit edit(c.initial);
        for (const Step& step : c.steps)
        {
            apply(edit, step);
        }
        EXPECT_EQ(edit.text(), c.text) << c.name;
        EXPECT_EQ(edit.caret(), c.caret) << c.name;
        EXPECT_EQ(edit.anchor(), c.anchor) << c.name;
        EXPECT_EQ(edit.has_selection(), c.caret != c.anchor) << c.name;
        EXPECT_EQ(edit.selection_begin(), std::min(c.caret, c.anchor)) << c.name;
        EXPECT_EQ(edit.selection_end(), std::max(c.caret, c.anchor)) << c.name;
    }
}

// press reports true for editing, caret and select-all keys, including End with Shift held. It
// reports false for A without Control, for Enter, Escape and other keys, and for Shift pressed on
// its own.
TEST(TextEdit, TellsWhichKeysItHandles)
{
    const std::vector<std::pair<Press, bool>> cases = {
        {{Key::Backspace}, true},  {{Key::Delete}, true}, {{Key::Left}, true},
        {{Key::Right}, true},      {{Key::Home}, true},   {{Key::End, shift}, true},
        {{Key::A, control}, true}, {{Key::A}, false},     {{Key::Enter}, false},
        {{Key::Escape}, false},    {{Key::Other}, false}, {{Key::Shift, shift}, false},
    };
    for (const auto& [press, handled] : cases)
    {
        // A fresh edit per key, so an earlier press cannot change what a later one reports.
        TextEdit edit("abc");
        EXPECT_EQ(edit.press(press.key, press.modifiers), handled) << static_cast<int>(press.key);
    }
}

} // namespace

/*
 * Implements the text field. start_editing takes the focus, the capture and the keyboard and
 * selects everything; event then routes keys, typed text, focus loss and mouse presses to the text
 * edit until finish gives all three back and calls the submit or cancel callback. Edits drop the
 * cached layout and ask for a relayout and a redraw. Two hidden child views exist only to be
 * styled: their background colours paint the selection and the caret.
 */
#include "vorn_ui/views/text_field.hpp"

#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/tree/draw_context.hpp"
#include "vorn_ui/tree/measure_context.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::ui
{
namespace
{

// The caret's width in logical pixels.
constexpr float caret_width = 1.0f;

class StyleCarrier final : public View
{
public:
    // Display None keeps the carrier out of layout and drawing, and refusing the hover keeps mouse
    // events off it; it only receives the style-sheet rules for its class.
    explicit StyleCarrier(const char* name) : View("view")
    {
        add_class(name);
        set_hoverable(false);
        kind_style_mut().display = Display::None;
    }
};

} // namespace

TextField::TextField(std::string text, SubmitCallback on_submit, CancelCallback on_cancel)
    : View("textbox"), edit_(text), on_submit_(std::move(on_submit)),
      on_cancel_(std::move(on_cancel))
{
    kind_style_mut().width = Units::automatic();
    kind_style_mut().height = Units::automatic();
    // draw finds these children by class through styled_child, so these names must match the ones
    // used there.
    add_child(std::make_unique<StyleCarrier>("selection"));
    add_child(std::make_unique<StyleCarrier>("caret"));
}

void TextField::start_editing(Context& context)
{
    editing_ = true;
    edit_.select_all();
    context.focus(*this);
    context.capture(*this);
    context.want_keyboard(true);
    request_redraw();
}

void TextField::finish(Context& context, bool submitted)
{
    // A second finish, from a later key, focus loss or press, does nothing, so each editing
    // session calls at most one callback.
    if (!editing_)
    {
        return;
    }
    // editing_ is cleared before a callback runs, so the callback sees the field as no longer
    // editing.
    editing_ = false;
    context.release_capture(*this);
    context.blur(*this);
    context.want_keyboard(false);
    request_redraw();
    if (submitted)
    {
        on_submit_(context, *this, edit_.text(), true);
    }
    else
    {
        on_cancel_(context, *this);
    }
}

void TextField::edited()
{
    layout_.reset();
    request_redraw();
    if (tree() != nullptr)
    {
        tree()->mark_relayout();
    }
}

void TextField::event(Context& context, Event& event)
{
    if (!editing_)
    {
        return;
    }
    if (const auto* key = window_event_as<KeyPress>(event))
    {
        if (key->key == Key::Enter)
        {
            finish(context, true);
        }
        else if (key->key == Key::Escape)
        {
            finish(context, false);
        }
        else if (edit_.press(key->key, context.modifiers()))
        {
            edited();
        }
        // While editing, every key press is marked handled, even one the edit ignored.
        event.set_handled();
    }
    else if (const auto* typed = window_event_as<TextInput>(event))
    {
        edit_.insert(typed->text);
        edited();
        event.set_handled();
    }
    else if (window_event_as<FocusLost>(event) != nullptr)
    {
        finish(context, false);
    }
    else if (window_event_as<MousePress>(event) != nullptr ||
             window_event_as<MouseDoubleClick>(event) != nullptr ||
             window_event_as<MouseTripleClick>(event) != nullptr)
    {
        const Point cursor = context.cursor();
        // A press outside the box cancels editing and leaves the event unhandled.
        if (!bounds().contains(cursor))
        {
            finish(context, false);
            return;
        }
        // The caret is placed only once a layout exists; x counts from the content box's left
        // edge, where draw puts the text, and Shift extends the selection.
        if (layout_)
        {
            const float x = cursor.x - content_bounds().x;
            edit_.place_caret(layout_->index_at(x), context.modifiers().shift);
            request_redraw();
        }
        event.set_handled();
    }
}

const text::TextLayout* TextField::layout(const text::FontDatabase& fonts, float scale_factor) const
{
    const ComputedStyle& style = computed();
    const text::FontFace* face = fonts.find(style.font_family, style.font_weight);
    if (face == nullptr)
    {
        return nullptr;
    }
    const float size = style.font_size * scale_factor;
    // The text is not part of the key: edited() clears the cache instead. There is no wrap width,
    // since the field keeps one line.
    if (!layout_ || &layout_->face() != face || layout_->size_px() != size)
    {
        layout_.emplace(*face, edit_.text(), size);
    }
    last_scale_ = scale_factor;
    return &*layout_;
}

std::optional<Size> TextField::measure_content(const MeasureContext& context,
                                               std::optional<float>) const
{
    const text::TextLayout* text = layout(context.fonts, context.scale_factor);
    return text != nullptr ? text->size() : Size{};
}

View* TextField::styled_child(std::string_view name) const
{
    for (const auto& child : children())
    {
        if (child->has_class(name))
        {
            return child.get();
        }
    }
    return nullptr;
}

void TextField::draw(DrawContext& context) const
{
    const text::TextLayout* text = layout(context.fonts, context.scale_factor);
    if (text == nullptr)
    {
        return;
    }
    const Rect content = content_bounds();
    const float height = text->line_height();
    if (editing_ && edit_.has_selection())
    {
        if (const View* selection = styled_child("selection"))
        {
            // The selection spans the caret positions of its two ends, one line high, and is
            // filled before the text so the text shows on top of it.
            const float left = text->caret_x(edit_.selection_begin());
            const float right = text->caret_x(edit_.selection_end());
            context.canvas.begin_path();
            context.canvas.rect({content.x + left, content.y, right - left, height});
            context.canvas.fill(selection->computed().background_color);
        }
    }
    context.canvas.draw_text(*text, {content.x, content.y}, computed().color);
    if (editing_)
    {
        if (const View* caret = styled_child("caret"))
        {
            // Rounding x and the width to whole pixels gives the caret sharp edges; at scale 1.5
            // the one logical pixel becomes round(1.5) = 2 pixels, and never fewer than 1.
            const float x = std::round(content.x + text->caret_x(edit_.caret()));
            context.canvas.begin_path();
            context.canvas.rect({x, content.y,
                                 std::max(1.0f, std::round(caret_width * context.scale_factor)),
                                 height});
            context.canvas.fill(caret->computed().background_color);
        }
    }
}

} // namespace vorn::ui

/*
 * Implements the label. Text and wrap changes drop the cached text layout and ask for a relayout
 * and a redraw; measuring and drawing share one cached layout, keyed by face, pixel size and wrap
 * width. Without a matching font the label measures as zero and draws nothing.
 */
#include "vorn_ui/views/label.hpp"

#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/tree/draw_context.hpp"
#include "vorn_ui/tree/measure_context.hpp"
#include "vorn_ui/tree/tree.hpp"

namespace vorn::ui
{

Label::Label(std::string text) : View(element_name), text_(std::move(text))
{
    // Auto sizes sit in the kind style, so any style-sheet rule can replace them.
    kind_style_mut().width = Units::automatic();
    kind_style_mut().height = Units::automatic();
}

Label& Label::set_text(std::string text)
{
    if (text != text_)
    {
        text_ = std::move(text);
        text_changed();
    }
    return *this;
}

Label& Label::set_wrap(bool wrap)
{
    if (wrap != wrap_)
    {
        wrap_ = wrap;
        text_changed();
    }
    return *this;
}

std::optional<Size> Label::measure_content(const MeasureContext& context,
                                           std::optional<float> max_width) const
{
    // The layout's width limit is passed only when wrapping is on; an unwrapped label stays on one
    // line whatever the space.
    const text::TextLayout* const shaped =
        layout(context.fonts, context.scale_factor, wrap_ ? max_width : std::nullopt);
    return shaped != nullptr ? shaped->size() : Size{};
}

void Label::draw(DrawContext& context) const
{
    const Rect content = content_bounds();
    const text::TextLayout* const shaped =
        layout(context.fonts, context.scale_factor,
               wrap_ ? std::optional<float>(content.width) : std::nullopt);
    if (shaped != nullptr)
    {
        context.canvas.draw_text(*shaped, {content.x, content.y}, computed().color);
    }
}

const text::TextLayout* Label::layout(const text::FontDatabase& fonts, float scale_factor,
                                      std::optional<float> wrap_width) const
{
    const ComputedStyle& style = computed();
    const text::FontFace* const face = fonts.find(style.font_family, style.font_weight);
    if (face == nullptr)
    {
        return nullptr;
    }
    // Example: a 14 px font at scale factor 1.5 shapes at 21 physical pixels.
    const float size_px = style.font_size * scale_factor;
    if (!layout_ || &layout_->face() != face || layout_->size_px() != size_px ||
        layout_->wrap_width() != wrap_width)
    {
        layout_.emplace(*face, text_, size_px, wrap_width);
    }
    return &*layout_;
}

void Label::text_changed()
{
    layout_.reset();
    if (tree() != nullptr)
    {
        tree()->mark_relayout();
    }
    request_redraw();
}

} // namespace vorn::ui

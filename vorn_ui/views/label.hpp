#pragma once

#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/text/text_layout.hpp"
#include "vorn_ui/tree/view.hpp"

#include <optional>
#include <string>

namespace vorn::ui
{

// A view that shows a text in its computed font (family list, weight, size) and colour, on one
// line or wrapped at its content width. Element name "label"; its width and height are auto by
// default, sized to the text. Main thread only.
class Label : public View
{
public:
    static constexpr const char* element_name = "label";

    explicit Label(std::string text = {});

    [[nodiscard]] const std::string& text() const { return text_; }
    // Lays out and draws the label again, only when `text` differs from the current one.
    Label& set_text(std::string text);
    [[nodiscard]] bool wraps() const { return wrap_; }
    // With wrapping on, lines break at spaces to fit the width the layout gives.
    Label& set_wrap(bool wrap);

    // The text's size in the computed font at the scale factor; zero when there is no font.
    [[nodiscard]] std::optional<Size>
    measure_content(const MeasureContext& context, std::optional<float> max_width) const override;
    // Draws the text at the content box's top-left corner.
    void draw(DrawContext& context) const override;

private:
    // The layout for the current text and computed font, made again only when the face, the size
    // or the wrap width changed since the last call. Null when the database has no faces.
    const text::TextLayout* layout(const text::FontDatabase& fonts, float scale_factor,
                                   std::optional<float> wrap_width) const;
    void text_changed();

    std::string text_;
    bool wrap_ = false;
    mutable std::optional<text::TextLayout> layout_;
};

} // namespace vorn::ui

#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/text/font_face.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::ui::text
{

// A glyph placed on its line, in physical pixels: x from the line's start, y from its baseline
// (down is positive).
struct PlacedGlyph
{
    std::uint32_t index = 0; // the glyph's index in the face
    float x = 0.0f;
    float y = 0.0f;
};

// One line of a layout: the bytes of the text it shows, its width and its glyphs.
struct TextLine
{
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0.0f;
    std::vector<PlacedGlyph> glyphs;
};

// Text shaped by HarfBuzz with one face at one size (physical pixels), left to right, optionally
// wrapped: lines break at spaces, greedily, and a word wider than the wrap width stands alone on
// its line; the spaces at a break belong to neither line. Immutable once made. Main thread only.
//
// Invalid UTF-8 is replaced (vorn_log/utf8.hpp: valid_utf8) with a warning under
// "vorn::ui::text::buffer"; characters the face has no glyph for are drawn as its missing glyph,
// with a warning under "vorn::ui::text::shaping".
class TextLayout
{
public:
    // `face` must outlive the layout.
    TextLayout(const FontFace& face, std::string_view text, float size_px,
               std::optional<float> wrap_width = std::nullopt);

    [[nodiscard]] const FontFace& face() const { return *face_; }
    [[nodiscard]] float size_px() const { return size_px_; }
    [[nodiscard]] std::optional<float> wrap_width() const { return wrap_width_; }
    // The text laid out: the text given, with invalid UTF-8 replaced.
    [[nodiscard]] const std::string& text() const { return text_; }

    // The widest line's width by the lines' count times the line height. Empty text makes one
    // empty line, as tall as any other.
    [[nodiscard]] Size size() const { return size_; }
    [[nodiscard]] float line_height() const { return line_height_; }
    // From a line's top to its baseline.
    [[nodiscard]] float ascent() const { return ascent_; }
    [[nodiscard]] std::span<const TextLine> lines() const { return lines_; }

    // For the single-line text field, on the first line (all of an unwrapped text):
    // the caret's x for the byte index `index` (an index inside a character counts as that
    // character's start; one beyond the line as its end);
    [[nodiscard]] float caret_x(std::size_t index) const;
    // the character boundary whose caret is nearest `x` (of two equally near, the first).
    [[nodiscard]] std::size_t index_at(float x) const;

private:
    struct ShapedGlyph;

    void shape(std::vector<ShapedGlyph>& glyphs) const;
    void break_lines(const std::vector<ShapedGlyph>& glyphs);
    void place_carets(const std::vector<ShapedGlyph>& glyphs, std::size_t glyph_count);

    const FontFace* face_;
    float size_px_;
    std::optional<float> wrap_width_;
    std::string text_;
    float ascent_ = 0.0f;
    float line_height_ = 0.0f;
    Size size_;
    std::vector<TextLine> lines_;
    // (byte index, caret x) of every character boundary of the first line, in order.
    std::vector<std::pair<std::size_t, float>> carets_;
};

} // namespace vorn::ui::text

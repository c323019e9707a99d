#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn::ui::text
{

// One font face of a FontDatabase: FreeType and HarfBuzz read the same bytes; FreeType renders its
// glyphs, which the face keeps as cairo masks for drawing. Everything it makes goes with it (no
// font objects of cairo's, whose caches would outlive the face). Made only by
// FontDatabase::add_font. Main thread only.
class FontFace
{
public:
    // Vertical metrics at a size, in the unit of that size (physical pixels).
    struct Metrics
    {
        float ascent = 0.0f;  // from the baseline up
        float descent = 0.0f; // from the baseline down, positive
        float line_gap = 0.0f;

        [[nodiscard]] float line_height() const { return ascent + descent + line_gap; }
    };

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The family name as FreeType reads it ("Noto Sans").
    [[nodiscard]] const std::string& family() const { return family_; }
    // The OS/2 weight class (Noto Sans Thin 100, Light 300); 400 when the face has no OS/2 table.
    [[nodiscard]] int weight() const { return weight_; }
    [[nodiscard]] FT_Face ft_face() const { return ft_face_; }
    // A HarfBuzz font on the same bytes; its scale is one unit per font unit (units_per_em).
    [[nodiscard]] hb_font_t* hb_font() const { return hb_font_; }
    [[nodiscard]] int units_per_em() const { return units_per_em_; }
    // Ascent, descent and line gap as HarfBuzz reads them (hhea, or OS/2 when the face asks).
    [[nodiscard]] Metrics metrics(float size_px) const;

    // A glyph rendered at a size: its coverage as an A8 cairo surface (null for a glyph without
    // pixels, a space) placed `left` pixels right of the pen and `top` pixels above the baseline.
    struct Glyph
    {
        cairo_surface_t* mask = nullptr;
        int left = 0;
        int top = 0;
    };
    // The glyph `index` at `size_px`, grey antialiased with light hinting; rendered once and kept
    // with the face. Borrowed: valid until the next call (the kept glyphs are dropped when there
    // are too many) or the face's end.
    [[nodiscard]] const Glyph& glyph(float size_px, std::uint32_t index) const;

private:
    friend class FontDatabase;

    // Opens the face in `data` with `library`; null, with the reason in `error`, when FreeType or
    // cairo refuse it.
    [[nodiscard]] static std::unique_ptr<FontFace>
    open(FT_Library library, std::vector<std::uint8_t> data, std::string& error);
    FontFace() = default;
    void drop_glyphs() const;

    std::string family_;
    int weight_ = 400;
    int units_per_em_ = 1000;
    Metrics unit_metrics_; // at a size of one unit
    // The bytes FreeType and HarfBuzz read.
    std::vector<std::uint8_t> data_;
    FT_Library library_ = nullptr;
    FT_Face ft_face_ = nullptr;
    hb_font_t* hb_font_ = nullptr;
    // The size FreeType was last set to.
    mutable float ft_size_ = 0.0f;
    mutable std::unordered_map<std::uint64_t, Glyph> glyphs_;
};

} // namespace vorn::ui::text

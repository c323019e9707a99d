#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn::ui::text
{

// One font face of a FontDatabase: FreeType and HarfBuzz read the same bytes, cairo draws its
// glyphs. Made only by FontDatabase::add_font. Main thread only.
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

    // The cairo font of the face at `size_px`. Made once per size and kept with the face, so
    // cairo's glyph cache serves every later draw at that size. Borrowed: valid while the face is.
    [[nodiscard]] cairo_scaled_font_t* scaled_font(float size_px) const;

private:
    friend class FontDatabase;

    // What must outlive every cairo object made from the face; see font_face.cpp.
    struct Owned;

    // Opens the face in `data` with `library`; null, with the reason in `error`, when FreeType or
    // cairo refuse it.
    [[nodiscard]] static std::unique_ptr<FontFace>
    open(FT_Library library, std::vector<std::uint8_t> data, std::string& error);
    FontFace() = default;
    static void release_owned(void* owned);

    std::string family_;
    int weight_ = 400;
    int units_per_em_ = 1000;
    Metrics unit_metrics_; // at a size of one unit
    FT_Face ft_face_ = nullptr;
    hb_font_t* hb_font_ = nullptr;
    cairo_font_face_t* cairo_face_ = nullptr;
    mutable std::vector<std::pair<float, cairo_scaled_font_t*>> scaled_fonts_;
};

} // namespace vorn::ui::text

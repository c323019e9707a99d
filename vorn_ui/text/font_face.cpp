/*
 * Holds one font's bytes for both FreeType, which rasterises, and HarfBuzz, which shapes, and
 * reads the family, weight and per-em metrics once in open. The bytes in data_ back the FreeType
 * face and the HarfBuzz blob alike, so they are kept unchanged for the face's life. glyph renders
 * masks on demand into cairo A8 surfaces cached by size and glyph index, and drop_glyphs frees
 * them. open takes a reference on the library that the destructor gives back after the face is
 * done.
 */
#include "vorn_ui/text/font_face.hpp"

#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <bit>
#include <cmath>
#include <cstring>

namespace vorn::ui::text
{
namespace
{

// How glyphs are rasterised: grey antialiasing with light hinting, which keeps thin strokes
// crisp; FreeType's advances are not used, since HarfBuzz places the glyphs.
constexpr FT_Int32 glyph_load_flags = FT_LOAD_TARGET_LIGHT;

// Glyphs kept per face: a window uses a few hundred; dragging the user scale factor makes new
// ones at every step, so past this many they are all dropped.
constexpr std::size_t max_kept_glyphs = 4096;

// The OS/2 version FreeType reports for a face without that table.
constexpr FT_UShort no_os2_table = 0xFFFF;
// The weight given to a face that has no OS/2 table.
constexpr int default_weight = 400;

// 26.6 fixed point, FreeType's unit for sizes.
constexpr float fixed_26_6 = 64.0f;

} // namespace

std::unique_ptr<FontFace> FontFace::open(FT_Library library, std::vector<std::uint8_t> data,
                                         std::string& error)
{
    // data_ is filled before FreeType sees its pointer, since FT_New_Memory_Face reads the bytes
    // in place instead of copying them.
    std::unique_ptr<FontFace> face(new FontFace());
    face->data_ = std::move(data);
    const FT_Error opened = FT_New_Memory_Face(
        library, face->data_.data(), static_cast<FT_Long>(face->data_.size()), 0, &face->ft_face_);
    if (opened != 0)
    {
        // Cleared so that the destructor does not release a face that was never made; library_ is
        // still null, so no library reference is given back either.
        face->ft_face_ = nullptr;
        const char* const reason = FT_Error_String(opened);
        // FT_Error_String may answer null, in which case the numeric code is shown.
        error = "FreeType refused the font data (" +
                std::string(reason != nullptr ? reason : "error " + std::to_string(opened)) + ")";
        return nullptr;
    }
    // The face must not outlive the library that reads it.
    FT_Reference_Library(library);
    // Set only once the reference is held, so the destructor's FT_Done_Library balances exactly
    // this one.
    face->library_ = library;
    face->family_ = face->ft_face_->family_name != nullptr ? face->ft_face_->family_name : "";
    const auto* const os2 =
        static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->ft_face_, FT_SFNT_OS2));
    face->weight_ =
        os2 != nullptr && os2->version != no_os2_table ? os2->usWeightClass : default_weight;

    // HarfBuzz reads the same bytes, which live as long as the face.
    hb_blob_t* const blob = hb_blob_create(reinterpret_cast<const char*>(face->data_.data()),
                                           static_cast<unsigned>(face->data_.size()),
                                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* const hb_face = hb_face_create(blob, 0);
    face->hb_font_ = hb_font_create(hb_face);
    // The font keeps its own HarfBuzz references to the face and blob, so both are released here.
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);

    face->units_per_em_ = static_cast<int>(hb_face_get_upem(hb_font_get_face(face->hb_font_)));
    // With the scale set to the em size, HarfBuzz answers in font units, which the division below
    // turns into fractions of the em.
    hb_font_set_scale(face->hb_font_, face->units_per_em_, face->units_per_em_);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face->hb_font_, &extents);
    const auto per_unit = 1.0f / static_cast<float>(face->units_per_em_);
    // For example 1000 units per em and an ascender of 800 give 0.8, so metrics(16) answers an
    // ascent of 12.8 px; HarfBuzz's descender is negative below the baseline, and the negation
    // makes descent a positive depth.
    face->unit_metrics_ = {static_cast<float>(extents.ascender) * per_unit,
                           static_cast<float>(-extents.descender) * per_unit,
                           static_cast<float>(extents.line_gap) * per_unit};
    return face;
}

FontFace::~FontFace()
{
    // Masks go first; the FreeType face is released before the library reference it depends on.
    drop_glyphs();
    if (hb_font_ != nullptr)
    {
        hb_font_destroy(hb_font_);
    }
    if (ft_face_ != nullptr)
    {
        FT_Done_Face(ft_face_);
    }
    if (library_ != nullptr)
    {
        FT_Done_Library(library_);
    }
}

FontFace::Metrics FontFace::metrics(float size_px) const
{
    return {unit_metrics_.ascent * size_px, unit_metrics_.descent * size_px,
            unit_metrics_.line_gap * size_px};
}

void FontFace::drop_glyphs() const
{
    // Entries whose render failed hold no mask, and there is nothing to destroy for them.
    for (const auto& [key, glyph] : glyphs_)
    {
        if (glyph.mask != nullptr)
        {
            cairo_surface_destroy(glyph.mask);
        }
    }
    glyphs_.clear();
}

const FontFace::Glyph& FontFace::glyph(float size_px, std::uint32_t index) const
{
    // The float's exact bits form the high half, so 16.0 and 16.5 px are cached apart.
    const std::uint64_t key = std::uint64_t{std::bit_cast<std::uint32_t>(size_px)} << 32 | index;
    if (const auto kept = glyphs_.find(key); kept != glyphs_.end())
    {
        return kept->second;
    }
    if (glyphs_.size() >= max_kept_glyphs)
    {
        // The whole cache is dropped, not one entry, so a reference from an earlier call is valid
        // only until the next miss at the limit.
        drop_glyphs();
    }
    // Made before rendering, so a glyph that fails stays cached empty and is answered from the
    // cache next time instead of being rendered again.
    Glyph& glyph = glyphs_[key];
    if (ft_size_ != size_px)
    {
        // At 72 dpi a size in 26.6 points equals pixels: 16 px becomes 1024; a zero or negative
        // size is raised to 1, a 64th of a pixel.
        const auto size = static_cast<FT_F26Dot6>(std::lround(size_px * fixed_26_6));
        if (FT_Set_Char_Size(ft_face_, 0, size > 0 ? size : 1, 72, 72) != 0)
        {
            // ft_size_ stays unchanged, so the next call tries the size again.
            return glyph;
        }
        ft_size_ = size_px;
    }
    if (FT_Load_Glyph(ft_face_, index, glyph_load_flags) != 0 ||
        FT_Render_Glyph(ft_face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
    {
        return glyph;
    }
    const FT_Bitmap& bitmap = ft_face_->glyph->bitmap;
    // Glyphs with no ink, such as a space, and bitmaps not in grey mode keep no mask.
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        return glyph;
    }
    cairo_surface_t* const mask = cairo_image_surface_create(
        CAIRO_FORMAT_A8, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(mask);
        return glyph;
    }
    // Cairo requires a flush before its pixels are written directly and mark_dirty after.
    cairo_surface_flush(mask);
    unsigned char* const pixels = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    // Copied row by row, since cairo's stride and FreeType's pitch can differ; each row copies
    // `width` bytes.
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(row) * stride,
                    bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, bitmap.width);
    }
    cairo_surface_mark_dirty(mask);
    // bitmap_left and bitmap_top place the mask relative to the glyph's origin.
    glyph = {mask, ft_face_->glyph->bitmap_left, ft_face_->glyph->bitmap_top};
    return glyph;
}

} // namespace vorn::ui::text

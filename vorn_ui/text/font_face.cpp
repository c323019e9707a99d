#include "vorn_ui/text/font_face.hpp"

#include <cairo-ft.h>
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

namespace vorn::ui::text
{
namespace
{

// How glyphs are rasterised: grey antialiasing with light hinting, which keeps thin strokes
// crisp; metrics unhinted, since HarfBuzz places the glyphs and cairo only draws them.
constexpr cairo_antialias_t glyph_antialias = CAIRO_ANTIALIAS_GRAY;
constexpr cairo_hint_style_t glyph_hint_style = CAIRO_HINT_STYLE_SLIGHT;

// Scaled fonts kept per face: a window uses a handful of sizes, but dragging the user scale
// factor makes new ones on every step.
constexpr std::size_t max_scaled_fonts = 16;

// The OS/2 version FreeType reports for a face without that table.
constexpr FT_UShort no_os2_table = 0xFFFF;
constexpr int default_weight = 400;

const cairo_user_data_key_t owned_key{};

} // namespace

// The bytes, and the FreeType objects that read them. cairo may keep a font face in its own
// caches after the FontFace is gone (and after its database), so the last reference to the cairo
// face frees them: the face, then the database's library (each face holds a reference to it).
struct FontFace::Owned
{
    std::vector<std::uint8_t> data;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void FontFace::release_owned(void* owned)
{
    auto* const resources = static_cast<Owned*>(owned);
    FT_Done_Face(resources->face);
    FT_Done_Library(resources->library);
    delete resources;
}

std::unique_ptr<FontFace> FontFace::open(FT_Library library, std::vector<std::uint8_t> data,
                                         std::string& error)
{
    auto owned = std::make_unique<Owned>();
    owned->data = std::move(data);
    const FT_Error opened = FT_New_Memory_Face(
        library, owned->data.data(), static_cast<FT_Long>(owned->data.size()), 0, &owned->face);
    if (opened != 0)
    {
        const char* const reason = FT_Error_String(opened);
        error = "FreeType refused the font data (" +
                std::string(reason != nullptr ? reason : "error " + std::to_string(opened)) + ")";
        return nullptr;
    }
    FT_Reference_Library(library);
    owned->library = library;

    cairo_font_face_t* const cairo_face = cairo_ft_font_face_create_for_ft_face(owned->face, 0);
    if (cairo_font_face_status(cairo_face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairo_face, &owned_key, owned.get(), &release_owned) !=
            CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(cairo_face);
        release_owned(owned.release());
        error = "cairo could not use the font";
        return nullptr;
    }
    Owned& resources = *owned.release(); // now freed through the cairo face

    std::unique_ptr<FontFace> face(new FontFace());
    face->ft_face_ = resources.face;
    face->cairo_face_ = cairo_face;
    face->family_ = resources.face->family_name != nullptr ? resources.face->family_name : "";
    const auto* const os2 =
        static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(resources.face, FT_SFNT_OS2));
    face->weight_ =
        os2 != nullptr && os2->version != no_os2_table ? os2->usWeightClass : default_weight;

    // HarfBuzz reads the same bytes; they live as long as the cairo face, which outlives this.
    hb_blob_t* const blob = hb_blob_create(reinterpret_cast<const char*>(resources.data.data()),
                                           static_cast<unsigned>(resources.data.size()),
                                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* const hb_face = hb_face_create(blob, 0);
    face->hb_font_ = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);

    face->units_per_em_ = static_cast<int>(hb_face_get_upem(hb_font_get_face(face->hb_font_)));
    hb_font_set_scale(face->hb_font_, face->units_per_em_, face->units_per_em_);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face->hb_font_, &extents);
    const auto per_unit = 1.0f / static_cast<float>(face->units_per_em_);
    face->unit_metrics_ = {static_cast<float>(extents.ascender) * per_unit,
                           static_cast<float>(-extents.descender) * per_unit,
                           static_cast<float>(extents.line_gap) * per_unit};
    return face;
}

FontFace::~FontFace()
{
    for (const auto& [size, font] : scaled_fonts_)
    {
        cairo_scaled_font_destroy(font);
    }
    hb_font_destroy(hb_font_);
    cairo_font_face_destroy(cairo_face_);
}

FontFace::Metrics FontFace::metrics(float size_px) const
{
    return {unit_metrics_.ascent * size_px, unit_metrics_.descent * size_px,
            unit_metrics_.line_gap * size_px};
}

cairo_scaled_font_t* FontFace::scaled_font(float size_px) const
{
    for (const auto& [size, font] : scaled_fonts_)
    {
        if (size == size_px)
        {
            return font;
        }
    }
    if (scaled_fonts_.size() == max_scaled_fonts)
    {
        cairo_scaled_font_destroy(scaled_fonts_.front().second);
        scaled_fonts_.erase(scaled_fonts_.begin());
    }
    cairo_matrix_t font_matrix;
    cairo_matrix_init_scale(&font_matrix, size_px, size_px);
    cairo_matrix_t device_matrix;
    cairo_matrix_init_identity(&device_matrix);
    cairo_font_options_t* const options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, glyph_antialias);
    cairo_font_options_set_hint_style(options, glyph_hint_style);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* const font =
        cairo_scaled_font_create(cairo_face_, &font_matrix, &device_matrix, options);
    cairo_font_options_destroy(options);
    scaled_fonts_.emplace_back(size_px, font);
    return font;
}

} // namespace vorn::ui::text

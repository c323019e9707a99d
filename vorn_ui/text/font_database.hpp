#pragma once

#include "vorn_ui/text/font_face.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorn::ui::text
{

// The fonts of one editor window, registered from memory (no system fonts are looked up). Owns
// its FreeType library and its faces, which stay at their addresses until the database is
// destroyed. Main thread only.
class FontDatabase
{
public:
    FontDatabase();
    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    // Registers the face in `data` (TrueType or OpenType; the first face of a collection). False,
    // with a warning under "vorn::ui::text::fonts", when FreeType refuses the bytes.
    [[nodiscard]] bool add_font(std::vector<std::uint8_t> data);

    // The face to draw text of `families` (in order of preference; names compared without regard
    // to ASCII case) at `weight`: among the faces of the first listed family that has any, the one
    // whose weight is nearest; when no listed family is registered, the nearest among all faces.
    // Of two faces equally near, the lighter one wins (200 between Thin 100 and Light 300 gives
    // Thin); of two of the same weight, the one registered first. Null when there are no faces.
    [[nodiscard]] const FontFace* find(std::span<const std::string> families, int weight) const;

private:
    FT_Library library_ = nullptr;
    std::vector<std::unique_ptr<FontFace>> faces_;
};

} // namespace vorn::ui::text

#pragma once

#include "vorn_ui/context/context.hpp"
#include "vorn_ui/text/font_database.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::ui::test
{

// The bytes of a font file in VORN_UI_FONT_DIR ("NotoSans-Light.ttf", "NotoSans-Thin.ttf");
// fails the test (and returns nothing) when it cannot be read.
[[nodiscard]] std::vector<std::uint8_t> read_test_font(std::string_view file_name);

// Registers Noto Sans Light, then Noto Sans Thin, as the editors do.
void add_noto_sans(text::FontDatabase& fonts);
// The same into a context's fonts.
void add_noto_sans(Context& context);

} // namespace vorn::ui::test

#pragma once

#include "vorn_ui/context/context.hpp"

#include <cstdint>
#include <span>

namespace vorn_prellix::editor
{

// The two faces of Noto Sans 2.004 compiled into the library: Thin (weight 100) and Light (300).
[[nodiscard]] std::span<const std::uint8_t> thin_font_data();
[[nodiscard]] std::span<const std::uint8_t> light_font_data();

// Copy the face into a new buffer and add it to the context's font database.
void register_thin_font(vorn::ui::Context& context);
void register_light_font(vorn::ui::Context& context);

} // namespace vorn_prellix::editor

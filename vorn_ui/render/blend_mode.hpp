#pragma once

#include <cstdint>

namespace vorn::ui::render
{

// How the canvas lays a fill's colour over the image.
enum class BlendMode : std::uint8_t
{
    // Cairo's OVER: out = s + d·(1 − s_a), with s premultiplied.
    SourceOver,
    // The analyzer's blend (destination_alpha_blend.hpp): source factor DST_ALPHA, destination
    // factor ONE_MINUS_DST_COLOR, for colour and alpha: per channel out = s·d_a + d·(1 − d), where
    // s is the colour premultiplied by its alpha (and the global alpha) and d_a is 1 (the image
    // has no alpha). Edge pixels that the path covers in part move there by their coverage:
    // out = d + (s + d·(1 − d) − d)·coverage. Results are clamped to 0..1.
    DestinationAlpha,
};

} // namespace vorn::ui::render

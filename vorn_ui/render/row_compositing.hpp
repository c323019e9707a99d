#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorn::ui::render
{

// Laying colour onto a row of the image's pixels (RGB24, 0x00RRGGBB words) by the coverage of each
// pixel (0..255), the last step of the canvas's own fills. Eight pixels at a time, in GCC's vector
// extension (built also for AVX2, chosen when the library loads; both builds give the same
// results); groups of eight pixels without coverage are skipped. Main thread only.

// Lays `source` (premultiplied ARGB words, one per pixel, at least as many as `coverages`) over
// the pixels from `pixels` on: source over with the coverage as a mask, rounded as pixman rounds
// it, so that whole pixels come out as cairo's own fill leaves them. `opaque`: every source word
// used is opaque, so that whole pixels are simply copied.
void source_over_row(std::span<const std::uint32_t> source, std::span<const std::uint8_t> coverages,
                     bool opaque, std::uint8_t* pixels);

// Moves the pixels from `pixels` on by their coverage towards the analyzer's blend of `source`
// (red, green and blue premultiplied by alpha; destination_alpha_blend.hpp).
void blend_row(const std::array<float, 3>& source, std::span<const std::uint8_t> coverages,
               std::uint8_t* pixels);

} // namespace vorn::ui::render

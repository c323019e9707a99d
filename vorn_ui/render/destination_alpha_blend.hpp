#pragma once

#include <array>
#include <cstdint>

namespace vorn::ui::render
{

// The analyzer's blend of one colour into RGB24 pixels (0x00RRGGBB): source factor DST_ALPHA,
// destination factor ONE_MINUS_DST_COLOR, per channel out = s·d_a + d·(1 − d) with d_a = 1 (the
// image has no alpha), clamped to 0..1; a pixel covered in part moves there by its coverage:
// out = d + (s + d·(1 − d) − d)·coverage. Results are rounded to the nearest of 256 steps.
// Eight pixels are computed at once, a channel at a time, in GCC's vector extension; everything
// is inlined into its caller (row_compositing.cpp). Main thread only.
class DestinationAlphaBlend
{
public:
    // Eight pixels, or their coverages.
    using Pixels = std::uint32_t __attribute__((vector_size(32)));

    // `source`: red, green and blue premultiplied by the colour's alpha.
    explicit DestinationAlphaBlend(const std::array<float, 3>& source) : source_(source) {}

    // The eight pixels, each moved towards the blend by its coverage (0..255; 0 leaves a pixel as
    // it is, 255 is the whole blend).
    [[nodiscard, gnu::always_inline]] Pixels apply(Pixels pixels, Pixels coverages) const
    {
        constexpr std::uint32_t full_coverage = 255;
        const Floats coverage = unit(coverages);
        const Lanes whole = coverages == full_coverage;
        return channel(pixels, 16, source_[0], coverage, whole) |
               channel(pixels, 8, source_[1], coverage, whole) |
               channel(pixels, 0, source_[2], coverage, whole);
    }

private:
    using Floats = float __attribute__((vector_size(32)));
    using Lanes = std::int32_t __attribute__((vector_size(32)));

    static constexpr float max_byte = 255.0f;
    static constexpr std::uint32_t byte_mask = 0xFFU;

    // Bytes as 0..1.
    [[nodiscard, gnu::always_inline]] static Floats unit(Pixels bytes)
    {
        return __builtin_convertvector(__builtin_convertvector(bytes, Lanes), Floats) *
               (1.0f / max_byte);
    }

    // The channel at `shift` of the eight pixels, blended, at `shift` again.
    [[nodiscard, gnu::always_inline]] static Pixels
    channel(Pixels pixels, std::uint32_t shift, float source, Floats coverage, Lanes whole)
    {
        const Floats d = unit((pixels >> shift) & byte_mask);
        const Floats blended = source + d * (1.0f - d);
        Floats moved = whole ? blended : d + (blended - d) * coverage;
        moved = moved < 0.0f ? 0.0f : moved;
        moved = moved > 1.0f ? 1.0f : moved;
        const Lanes bytes = __builtin_convertvector(moved * max_byte + 0.5f, Lanes);
        return __builtin_convertvector(bytes, Pixels) << shift;
    }

    std::array<float, 3> source_;
};

} // namespace vorn::ui::render

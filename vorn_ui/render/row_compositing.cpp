/*
 * Composites one row of pixels from a row of per-pixel coverages, eight pixels per step. Coverages
 * are read as one 64-bit word, so a group with none is skipped at once. They are then spread into
 * eight 32-bit lanes and combined with the pixels, either by pixman-style integer source over or
 * by DestinationAlphaBlend. A scalar tail handles the last pixels when the row length is not a
 * multiple of eight.
 */
#include "vorn_ui/render/row_compositing.hpp"

// The vectors of eight lanes pass only between the functions of this file, all inlined into the
// two row functions, so GCC's note that AVX passes such arguments differently does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "vorn_log/cpu_clones.hpp"
#include "vorn_ui/render/destination_alpha_blend.hpp"

#include <cstring>

namespace vorn::ui::render
{
namespace
{

using Pixels = DestinationAlphaBlend::Pixels;
constexpr std::size_t lanes = 8;
static_assert(sizeof(Pixels) == lanes * sizeof(std::uint32_t));
using Coverages = std::uint8_t __attribute__((vector_size(lanes)));
// All eight coverage bytes at 255.
constexpr std::uint64_t all_covered = ~std::uint64_t{0};

// The coverages of the next eight pixels, as they lie from `coverages` on.
std::uint64_t covered_bytes(const std::uint8_t* coverages)
{
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, coverages, sizeof bytes);
    return bytes;
}

// Those coverages, one a lane.
[[gnu::always_inline]] inline Pixels spread(std::uint64_t bytes)
{
    Coverages coverages{};
    std::memcpy(&coverages, &bytes, sizeof coverages);
    return __builtin_convertvector(coverages, Pixels);
}

// The four bytes of `x` each times `factor` / 255, rounded as pixman rounds (UN8x4_MUL_UN8); for
// one word or, element by element, for four.
template <typename Words>
[[gnu::always_inline]] inline Words multiply_bytes(Words x, Words factor)
{
    constexpr std::uint32_t low_bytes = 0x00FF00FFU;
    constexpr std::uint32_t high_bytes = 0xFF00FF00U;
    constexpr std::uint32_t halves = 0x00800080U;
    // Red and blue (bytes 0 and 2) are multiplied in one word, each with room for its 16-bit
    // product. For example, byte 255 times 255: 65025 + 128 = 65153; adding 65153 >> 8 = 254 gives
    // 65407, and >> 8 gives 255.
    Words red_blue = (x & low_bytes) * factor + halves;
    red_blue = ((red_blue + ((red_blue >> 8) & low_bytes)) >> 8) & low_bytes;
    Words alpha_green = ((x >> 8) & low_bytes) * factor + halves;
    // Alpha and green, taken shifted down, are not shifted back. Masking the high byte of each
    // 16-bit half divides by 256 and puts them back in place at once.
    alpha_green = (alpha_green + ((alpha_green >> 8) & low_bytes)) & high_bytes;
    return red_blue | alpha_green;
}

// `colours` over `destination` by `coverage`.
template <typename Words>
[[gnu::always_inline]] inline Words over(Words colours, Words coverage, Words destination)
{
    const Words masked = multiply_bytes(colours, coverage);
    // The masked colour's alpha byte decides how much of the destination stays. With coverage 0,
    // masked is 0 and the destination comes back unchanged, which is why empty groups can be
    // skipped.
    return masked + multiply_bytes(destination, 255U - (masked >> 24));
}

} // namespace

VORN_AVX2_CLONES void source_over_row(std::span<const std::uint32_t> source,
                                      std::span<const std::uint8_t> coverages, bool opaque,
                                      std::uint8_t* pixels)
{
    std::size_t x = 0;
    for (; x + lanes <= coverages.size(); x += lanes)
    {
        const std::uint64_t covered = covered_bytes(coverages.data() + x);
        if (covered == 0)
        {
            continue;
        }
        std::uint8_t* const words = pixels + x * 4;
        // With full coverage and opaque words, over gives the source exactly: multiplying by 255
        // is exact and the destination is multiplied by 0. So a plain copy gives the same result.
        if (covered == all_covered && opaque)
        {
            std::memcpy(words, source.data() + x, sizeof(Pixels));
            continue;
        }
        Pixels colours{};
        Pixels destination{};
        std::memcpy(&colours, source.data() + x, sizeof colours);
        std::memcpy(&destination, words, sizeof destination);
        destination = over(colours, spread(covered), destination);
        std::memcpy(words, &destination, sizeof destination);
    }
    for (; x < coverages.size(); ++x)
    {
        std::uint8_t* const word = pixels + x * 4;
        std::uint32_t destination = 0;
        std::memcpy(&destination, word, sizeof destination);
        destination = over(source[x], std::uint32_t{coverages[x]}, destination);
        std::memcpy(word, &destination, sizeof destination);
    }
}

VORN_AVX2_CLONES void blend_row(const std::array<float, 3>& source,
                                std::span<const std::uint8_t> coverages, std::uint8_t* pixels)
{
    const DestinationAlphaBlend blend(source);
    std::size_t x = 0;
    for (; x + lanes <= coverages.size(); x += lanes)
    {
        const std::uint64_t covered = covered_bytes(coverages.data() + x);
        if (covered == 0)
        {
            continue;
        }
        std::uint8_t* const words = pixels + x * 4;
        Pixels group{};
        std::memcpy(&group, words, sizeof group);
        group = blend.apply(group, spread(covered));
        std::memcpy(words, &group, sizeof group);
    }
    for (; x < coverages.size(); ++x)
    {
        if (coverages[x] == 0)
        {
            continue;
        }
        std::uint8_t* const word = pixels + x * 4;
        Pixels single{};
        std::memcpy(&single, word, sizeof(std::uint32_t));
        // The single pixel sits in lane 0 with the other lanes at coverage 0, and only its four
        // bytes are written back.
        single = blend.apply(single, Pixels{coverages[x], 0, 0, 0});
        std::memcpy(word, &single, sizeof(std::uint32_t));
    }
}

} // namespace vorn::ui::render

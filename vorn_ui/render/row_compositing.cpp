#include "vorn_ui/render/row_compositing.hpp"

#include <cstring>

namespace vorn::ui::render
{
namespace
{

using Pixels = DestinationAlphaBlend::Pixels;
constexpr std::size_t lanes = 4;
static_assert(sizeof(Pixels) == lanes * sizeof(std::uint32_t));

// The coverages of four pixels, from the four bytes of `covered` in memory order (x86-64 is
// little-endian).
Pixels spread(std::uint32_t covered)
{
    const Pixels byte_shifts{0, 8, 16, 24};
    return (Pixels{} + covered) >> byte_shifts & 0xFFU;
}

// The four bytes of `x` each times `factor` / 255, rounded as pixman rounds (UN8x4_MUL_UN8); for
// one word or, element by element, for four.
template <typename Words>
Words multiply_bytes(Words x, Words factor)
{
    constexpr std::uint32_t low_bytes = 0x00FF00FFU;
    constexpr std::uint32_t high_bytes = 0xFF00FF00U;
    constexpr std::uint32_t halves = 0x00800080U;
    Words red_blue = (x & low_bytes) * factor + halves;
    red_blue = ((red_blue + ((red_blue >> 8) & low_bytes)) >> 8) & low_bytes;
    Words alpha_green = ((x >> 8) & low_bytes) * factor + halves;
    alpha_green = (alpha_green + ((alpha_green >> 8) & low_bytes)) & high_bytes;
    return red_blue | alpha_green;
}

} // namespace

void source_over_row(std::span<const std::uint32_t> source, std::span<const std::uint8_t> coverages,
                     bool opaque, std::uint8_t* pixels)
{
    constexpr std::uint32_t all_covered = 0xFFFFFFFFU;
    const auto over = [](auto colours, auto coverage, auto destination)
    {
        const auto masked = multiply_bytes(colours, coverage);
        return masked + multiply_bytes(destination, 255U - (masked >> 24));
    };
    std::size_t x = 0;
    for (; x + lanes <= coverages.size(); x += lanes)
    {
        std::uint32_t covered = 0;
        std::memcpy(&covered, coverages.data() + x, sizeof covered);
        if (covered == 0)
        {
            continue;
        }
        std::uint8_t* const words = pixels + x * 4;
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

void blend_row(const DestinationAlphaBlend& blend, std::span<const std::uint8_t> coverages,
               std::uint8_t* pixels)
{
    std::size_t x = 0;
    for (; x + lanes <= coverages.size(); x += lanes)
    {
        std::uint32_t covered = 0;
        std::memcpy(&covered, coverages.data() + x, sizeof covered);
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
        single = blend.apply(single, Pixels{coverages[x], 0, 0, 0});
        std::memcpy(word, &single, sizeof(std::uint32_t));
    }
}

} // namespace vorn::ui::render

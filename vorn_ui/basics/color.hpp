#pragma once

#include <cstdint>

namespace vorn::ui
{

// A colour with straight (not premultiplied) alpha, every component in 0..1.
struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    [[nodiscard]] static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                               std::uint8_t a = 255)
    {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    [[nodiscard]] static constexpr Color transparent() { return {}; }

    // The same colour with its alpha multiplied by `opacity`.
    [[nodiscard]] constexpr Color faded(float opacity) const { return {r, g, b, a * opacity}; }

    friend bool operator==(const Color&, const Color&) = default;
};

// Linear blend of each component: `from` at t = 0, `to` at t = 1.
[[nodiscard]] constexpr Color mix(const Color& from, const Color& to, float t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

} // namespace vorn::ui

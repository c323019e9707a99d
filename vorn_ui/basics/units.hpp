#pragma once

namespace vorn::ui
{

// A length of the stack layout: logical pixels (times the scale factor), percent of the parent's
// inner size, stretch (a share of the free space left along an axis after pixels and percents),
// or auto (a size from the content; for space, the parent's child space or between-space).
struct Units
{
    enum class Kind : unsigned char
    {
        Pixels,
        Percentage,
        Stretch,
        Auto,
    };

    Kind kind = Kind::Auto;
    float value = 0.0f;

    [[nodiscard]] static constexpr Units px(float value) { return {Kind::Pixels, value}; }
    [[nodiscard]] static constexpr Units percent(float value) { return {Kind::Percentage, value}; }
    [[nodiscard]] static constexpr Units stretch(float factor) { return {Kind::Stretch, factor}; }
    [[nodiscard]] static constexpr Units automatic() { return {Kind::Auto, 0.0f}; }

    [[nodiscard]] constexpr bool is_auto() const { return kind == Kind::Auto; }
    [[nodiscard]] constexpr bool is_stretch() const { return kind == Kind::Stretch; }

    friend bool operator==(const Units&, const Units&) = default;
};

} // namespace vorn::ui

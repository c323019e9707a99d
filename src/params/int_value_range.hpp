#pragma once

#include <cstdint>
#include <memory>

namespace vorn::params
{

// How an integer parameter's plain value maps to the unit range 0..1 that hosts see.
// An innermost min above max is a programming error reported through vorn::fatal.
class IntValueRange
{
public:
    enum class Kind : std::uint32_t
    {
        Proportional = 0,
        // The inner range traversed in reverse.
        Flipped = 1,
    };

    static IntValueRange proportional(std::int32_t min, std::int32_t max);
    static IntValueRange flipped(IntValueRange inner);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const IntValueRange& innermost() const;
    [[nodiscard]] unsigned flip_count() const;
    // The innermost range's bounds (fatal when they are invalid).
    [[nodiscard]] std::int32_t min() const;
    [[nodiscard]] std::int32_t max() const;

    // Values below min give 0 and above max give 1, without overflow.
    [[nodiscard]] float map_to_unit(std::int32_t plain) const;
    // Rounds to the nearest integer (halves away from zero).
    [[nodiscard]] std::int32_t map_from_unit(float unit) const;
    // One integer up or down in the displayed direction (reversed by an odd number of flips),
    // clamped to the range.
    [[nodiscard]] std::int32_t step_up(std::int32_t plain) const;
    [[nodiscard]] std::int32_t step_down(std::int32_t plain) const;

private:
    IntValueRange(Kind kind, std::int32_t min, std::int32_t max,
                  std::shared_ptr<const IntValueRange> inner);

    void check_bounds() const;
    std::int32_t step(std::int32_t plain, bool up) const;

    Kind kind_;
    std::int32_t min_;
    std::int32_t max_;
    // Only for Flipped; immutable, so copies share it.
    std::shared_ptr<const IntValueRange> inner_;
};

} // namespace vorn::params

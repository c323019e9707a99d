/*
 * Maps an integer parameter's plain value to and from the 0..1 unit range linearly, under any
 * number of Flipped levels that each reflect the unit value. Bounds come from the innermost range
 * and are checked before use. Intermediate values are computed in 64 bits, so ranges touching the
 * i32 limits neither overflow nor wrap. Steps move by one integer and are clamped.
 */
#include "params/int_value_range.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::params
{

IntValueRange::IntValueRange(Kind kind, std::int32_t min, std::int32_t max,
                             std::shared_ptr<const IntValueRange> inner)
    : kind_(kind), min_(min), max_(max), inner_(std::move(inner))
{
}

IntValueRange IntValueRange::proportional(std::int32_t min, std::int32_t max)
{
    return IntValueRange(Kind::Proportional, min, max, nullptr);
}

IntValueRange IntValueRange::flipped(IntValueRange inner)
{
    return IntValueRange(Kind::Flipped, 0, 0,
                         std::make_shared<const IntValueRange>(std::move(inner)));
}

const IntValueRange& IntValueRange::innermost() const
{
    const IntValueRange* range = this;
    while (range->kind_ == Kind::Flipped)
    {
        range = range->inner_.get();
    }
    return *range;
}

unsigned IntValueRange::flip_count() const
{
    unsigned count = 0;
    for (const IntValueRange* range = this; range->kind_ == Kind::Flipped;
         range = range->inner_.get())
    {
        ++count;
    }
    return count;
}

void IntValueRange::check_bounds() const
{
    if (min_ > max_)
    {
        vorn::fatal("invalid integer parameter range: min must not exceed max");
    }
}

std::int32_t IntValueRange::min() const
{
    const IntValueRange& leaf = innermost();
    leaf.check_bounds();
    return leaf.min_;
}

std::int32_t IntValueRange::max() const
{
    const IntValueRange& leaf = innermost();
    leaf.check_bounds();
    return leaf.max_;
}

float IntValueRange::map_to_unit(std::int32_t plain) const
{
    if (kind_ == Kind::Flipped)
    {
        // On 0..4, plain 3 gives 0.75, or 0.25 under one flip.
        return std::clamp(1.0f - inner_->map_to_unit(plain), 0.0f, 1.0f);
    }
    check_bounds();
    // Differences in 64 bits cannot overflow.
    const std::int64_t span = std::int64_t{max_} - min_;
    if (span == 0)
    {
        // A single-value range: every value is its minimum.
        return 0.0f;
    }
    // The division happens before clamping, so plain -2 on 0..4 gives -0.5 and then 0.
    const float u = static_cast<float>(std::int64_t{plain} - min_) / static_cast<float>(span);
    return std::clamp(u, 0.0f, 1.0f);
}

std::int32_t IntValueRange::map_from_unit(float unit) const
{
    float u = std::clamp(unit, 0.0f, 1.0f);
    const IntValueRange* range = this;
    while (range->kind_ == Kind::Flipped)
    {
        u = std::clamp(1.0f - u, 0.0f, 1.0f);
        range = range->inner_.get();
    }
    range->check_bounds();
    const std::int64_t span = std::int64_t{range->max_} - range->min_;
    // std::round rounds halves away from zero. The offset is kept in 64 bits: a range wider than
    // the i32 limits would otherwise wrap around below its minimum.
    const float offset = std::round(static_cast<float>(span) * u);
    // A NaN unit passes through the clamps above and lands here, giving the innermost minimum. The
    // upper clamp keeps the cast in range, since a span of 2^32 − 1 rounds up to 2^32 as a float.
    const std::int64_t whole_offset =
        std::isnan(offset) ? 0 : static_cast<std::int64_t>(std::clamp(offset, 0.0f, 4294967296.0f));
    // On 0..4, unit 0.3 gives 1.2, which rounds to 1, and unit 0.375 gives 1.5, which rounds to 2.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{range->min_} + whole_offset, range->min_, range->max_));
}

std::int32_t IntValueRange::step(std::int32_t plain, bool up) const
{
    const bool leaf_up = (flip_count() % 2 == 0) ? up : !up;
    const IntValueRange& leaf = innermost();
    leaf.check_bounds();
    // In 64 bits the i32 maximum can step past its limit before the clamp. On 0..4, plain 4
    // stepped up stays 4, and under one flip step_up decrements.
    const std::int64_t next = std::int64_t{plain} + (leaf_up ? 1 : -1);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, leaf.min_, leaf.max_));
}

std::int32_t IntValueRange::step_up(std::int32_t plain) const
{
    return step(plain, true);
}

std::int32_t IntValueRange::step_down(std::int32_t plain) const
{
    return step(plain, false);
}

} // namespace vorn::params

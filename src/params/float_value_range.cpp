/*
 * Maps a float parameter's plain value to and from the host's 0..1 unit range through one leaf
 * shape (linear, power curve or a curve split at a centre), wrapped in any number of Flipped
 * levels that each reflect the unit value. Every operation walks down to the innermost leaf for
 * bounds and shape, checks those bounds there, and reverses direction once per flip. step_plain
 * builds editor nudges from the two leaf mappings and snap. Two free helpers compute Curved
 * factors.
 */
#include "params/float_value_range.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <cmath>

namespace vorn::params
{
namespace
{

// These are fractions of the unit range that step_plain moves by, so 200 fine steps or 50 coarse
// steps cross the whole range.
constexpr float finer_unit_delta = 0.005f;
constexpr float coarse_unit_delta = 0.02f;

} // namespace

FloatValueRange::FloatValueRange(Kind kind, float min, float max, float factor, float centre,
                                 std::shared_ptr<const FloatValueRange> inner)
    : kind_(kind), min_(min), max_(max), factor_(factor), centre_(centre), inner_(std::move(inner))
{
}

FloatValueRange FloatValueRange::proportional(float min, float max)
{
    return FloatValueRange(Kind::Proportional, min, max, 1.0f, 0.0f, nullptr);
}

FloatValueRange FloatValueRange::curved(float min, float max, float factor)
{
    return FloatValueRange(Kind::Curved, min, max, factor, 0.0f, nullptr);
}

FloatValueRange FloatValueRange::centred_curve(float min, float max, float factor, float centre)
{
    return FloatValueRange(Kind::CentredCurve, min, max, factor, centre, nullptr);
}

FloatValueRange FloatValueRange::flipped(FloatValueRange inner)
{
    // The bounds, factor and centre of a Flipped level are never read: every operation takes them
    // from the innermost range.
    return FloatValueRange(Kind::Flipped, 0.0f, 0.0f, 1.0f, 0.0f,
                           std::make_shared<const FloatValueRange>(std::move(inner)));
}

const FloatValueRange& FloatValueRange::innermost() const
{
    const FloatValueRange* range = this;
    while (range->kind_ == Kind::Flipped)
    {
        range = range->inner_.get();
    }
    return *range;
}

unsigned FloatValueRange::flip_count() const
{
    unsigned count = 0;
    for (const FloatValueRange* range = this; range->kind_ == Kind::Flipped;
         range = range->inner_.get())
    {
        ++count;
    }
    return count;
}

float FloatValueRange::min() const
{
    const FloatValueRange& leaf = innermost();
    leaf.check_bounds();
    return leaf.min_;
}

float FloatValueRange::max() const
{
    const FloatValueRange& leaf = innermost();
    leaf.check_bounds();
    return leaf.max_;
}

void FloatValueRange::check_bounds() const
{
    // Written so that a NaN bound fails as well.
    if (!(min_ <= max_))
    {
        vorn::fatal(
            "invalid float parameter range: min must not exceed max and neither may be NaN");
    }
}

float FloatValueRange::map_to_unit(float plain) const
{
    if (kind_ == Kind::Flipped)
    {
        // Each flip reflects the unit value, so two flips cancel. On a proportional 0..10 range,
        // plain 3 gives 0.3, once flipped 0.7, and twice flipped 0.3 again.
        return 1.0f - inner_->map_to_unit(plain);
    }
    return leaf_to_unit(plain);
}

float FloatValueRange::leaf_to_unit(float plain) const
{
    check_bounds();
    // std::clamp keeps a NaN as it is.
    const float x = std::clamp(plain, min_, max_);
    const float span = max_ - min_;
    if (span == 0.0f)
    {
        // A single-point range: every value is its minimum.
        return 0.0f;
    }
    // For Curved 0..100 with factor 0.5, plain 25 gives u 0.25 and unit 0.25^0.5 = 0.5.
    const float u = (x - min_) / span;
    switch (kind_)
    {
    case Kind::Proportional:
        return u;
    case Kind::Curved:
        return std::pow(u, factor_);
    case Kind::CentredCurve:
    {
        // c is the centre's place in the linear range, and each side is stretched onto its half.
        // For -1..1 with centre 0 and factor 2, c is 0.5, so plain 0.5 gives u 0.75 and unit 0.5^2
        // × 0.5 + 0.5 = 0.625.
        const float c = (centre_ - min_) / span;
        if (u > c)
        {
            return std::pow((u - c) / (1.0f - c), factor_) * 0.5f + 0.5f;
        }
        return (1.0f - std::pow((c - u) / c, factor_)) * 0.5f;
    }
    case Kind::Flipped:
        break;
    }
    return u;
}

float FloatValueRange::map_from_unit(float unit) const
{
    float u = std::clamp(unit, 0.0f, 1.0f);
    const FloatValueRange* range = this;
    while (range->kind_ == Kind::Flipped)
    {
        u = std::clamp(1.0f - u, 0.0f, 1.0f);
        range = range->inner_.get();
    }
    return range->leaf_from_unit(u);
}

float FloatValueRange::leaf_from_unit(float u) const
{
    check_bounds();
    const float span = max_ - min_;
    switch (kind_)
    {
    case Kind::Proportional:
        return min_ + u * span;
    case Kind::Curved:
        // This is the inverse of leaf_to_unit: unit 0.5 with factor 0.5 gives 0.5^2 = 0.25 of the
        // span, which is 25 on 0..100.
        return min_ + std::pow(u, 1.0f / factor_) * span;
    case Kind::CentredCurve:
    {
        // A zero span has no room for a centre, so c is taken as 0 and every unit yields min.
        const float c = span == 0.0f ? 0.0f : (centre_ - min_) / span;
        float e = 0.0f;
        if (u > 0.5f)
        {
            e = c + (1.0f - c) * std::pow((u - 0.5f) * 2.0f, 1.0f / factor_);
        }
        else
        {
            e = c * (1.0f - std::pow((0.5f - u) * 2.0f, 1.0f / factor_));
        }
        return min_ + span * e;
    }
    case Kind::Flipped:
        break;
    }
    return min_ + u * span;
}

float FloatValueRange::snap(float plain, float step) const
{
    const FloatValueRange& leaf = innermost();
    leaf.check_bounds();
    // std::round rounds halves away from zero.
    const float snapped = std::round(plain / step) * step;
    return std::clamp(snapped, leaf.min_, leaf.max_);
}

float FloatValueRange::step_plain(float plain, bool up, bool finer, std::optional<float> step) const
{
    const float delta = finer ? finer_unit_delta : coarse_unit_delta;
    // An odd number of flips reverses the direction in the innermost range.
    const bool leaf_up = (flip_count() % 2 == 0) ? up : !up;
    const FloatValueRange& leaf = innermost();
    leaf.check_bounds();

    // The move is made in the leaf's own unit space, which is why the direction was reversed above
    // for an odd flip count. On a proportional 0..100, plain 50 stepped coarse and up gives unit
    // 0.52 and candidate 52.
    const float u = std::clamp(leaf.leaf_to_unit(plain) + (leaf_up ? delta : -delta), 0.0f, 1.0f);
    float candidate = leaf.leaf_from_unit(u);
    if (step)
    {
        // Continuing that example, with step 1 the move of 2 exceeds one step and snaps to 52.
        // With step 5 it does not, so the result is 55.
        if (std::fabs(candidate - plain) > *step)
        {
            candidate = leaf.snap(candidate, *step);
        }
        else
        {
            // The unit delta is smaller than one step: move by the step itself.
            candidate = leaf_up ? plain + *step : plain - *step;
        }
    }
    return std::clamp(candidate, leaf.min_, leaf.max_);
}

float skew_from_exponent(float exponent)
{
    return std::pow(2.0f, exponent);
}

float skew_for_db_centre(float min_db, float max_db)
{
    // Gains at or below -100 dB count as silence.
    const auto gain = [](float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; };
    const float mid_db = (min_db + max_db) / 2.0f;
    const float low = gain(min_db);
    // This is where the midpoint gain sits in a linear gain range. For -60..0 dB it is (0.0316 −
    // 0.001) / 0.999 ≈ 0.0306.
    const float centre_unit = (gain(mid_db) - low) / (gain(max_db) - low);
    constexpr float minus_ln_2 = -0.6931472f;
    // Solves centre_unit^factor = 0.5, which is the Curved mapping of that point. For -60..0 dB
    // the factor comes to about 0.199.
    return minus_ln_2 / std::log(centre_unit);
}

} // namespace vorn::params

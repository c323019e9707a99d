#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::params
{

// How a float parameter's plain value maps to the unit range 0..1 that hosts see.
// A range whose innermost min exceeds its max, or has a NaN bound, is a programming error: the
// operations that clamp report it through vorn::fatal.
class FloatValueRange
{
public:
    enum class Kind : std::uint32_t
    {
        Proportional = 0,
        // A power curve; factors below 1 give the low end more of the unit range.
        Curved = 1,
        // `centre` sits at unit 0.5 and each half is a power curve.
        CentredCurve = 2,
        // The inner range traversed in reverse.
        Flipped = 3,
    };

    static FloatValueRange proportional(float min, float max);
    static FloatValueRange curved(float min, float max, float factor);
    static FloatValueRange centred_curve(float min, float max, float factor, float centre);
    static FloatValueRange flipped(FloatValueRange inner);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The range under all Flipped levels.
    [[nodiscard]] const FloatValueRange& innermost() const;
    // The number of Flipped levels above the innermost range.
    [[nodiscard]] unsigned flip_count() const;
    // The innermost range's bounds (fatal when they are invalid).
    [[nodiscard]] float min() const;
    [[nodiscard]] float max() const;

    // Plain to unit; the plain value is clamped to the range first (NaN stays NaN).
    [[nodiscard]] float map_to_unit(float plain) const;
    // Unit to plain; the unit value is clamped to 0..1 first.
    [[nodiscard]] float map_from_unit(float unit) const;
    // Rounds to a multiple of `step` (halves away from zero), then clamps to the innermost range.
    [[nodiscard]] float snap(float plain, float step) const;
    // One step of an editor's fine or coarse adjustment in the plain domain: 0.005 (finer) or
    // 0.02 of the unit range, or at least one `step` when the parameter has one.
    [[nodiscard]] float step_plain(float plain, bool up, bool finer,
                                   std::optional<float> step) const;

private:
    FloatValueRange(Kind kind, float min, float max, float factor, float centre,
                    std::shared_ptr<const FloatValueRange> inner);

    void check_bounds() const;
    float leaf_to_unit(float plain) const;
    float leaf_from_unit(float unit) const;

    Kind kind_;
    float min_;
    float max_;
    float factor_;
    float centre_;
    // Only for Flipped; immutable, so copies share it.
    std::shared_ptr<const FloatValueRange> inner_;
};

// The Curved factor 2^exponent.
[[nodiscard]] float skew_from_exponent(float exponent);
// The Curved factor that puts the gain of the dB midpoint of min_db..max_db at unit 0.5 when the
// range spans the gains of min_db..max_db.
[[nodiscard]] float skew_for_db_centre(float min_db, float max_db);

} // namespace vorn::params

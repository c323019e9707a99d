#include "slew_shaper.hpp"

#include "fatal.hpp"
#include "sine.hpp"

#include <algorithm>
#include <cmath>

namespace velthorine
{

namespace
{

constexpr float PI = 3.1415927f;
constexpr float HALF_PI = 1.5707964f;
// Gain of a full stage: pi/2 - 0.013..., the largest amount that keeps the stage's sine argument
// sum below pi/2 for a full-scale input.
constexpr float FULL_AMOUNT = 1.5570797f;
// FULL_AMOUNT - 1: the extra gain of the last, partial stage at zero warmth.
constexpr float WARMTH_HEADROOM = 0.5570797f;
// Bounds the stage count when the budget is not finite (a drive that never arrives here).
constexpr int MAX_STAGES = 64;

// NaN-propagating minimum: a NaN `value` stays NaN.
inline float min_keep_nan(float value, float limit)
{
    return limit < value ? limit : value;
}

// Number of stages the budget r asks for: none for r <= 0, else ceil(r) (one for NaN).
int stages_for(float budget)
{
    if (budget <= 0.0f)
    {
        return 0;
    }
    if (!(budget > 1.0f))
    {
        return 1;
    }
    return static_cast<int>(std::ceil(std::min(budget, static_cast<float>(MAX_STAGES))));
}

} // namespace

SlewShaper::SlewShaper(std::size_t max_block)
    : bias_(max_block, 0.0f), budget_(max_block, 0.0f), shaped_(max_block, 0.0f)
{
}

void SlewShaper::process(std::span<float> samples, std::span<const float> slew,
                         const ShaperControls& controls)
{
    const std::size_t m = samples.size();
    if (m > bias_.size())
    {
        vorn::fatal("The block's size exceeds the maximum block size");
    }
    float* const bias = bias_.data();
    float* const budget = budget_.data();
    float* const shaped = shaped_.data();
    const float* const x = samples.data();
    const float* const v = slew.data();
    const float* const drive = controls.drive.data();
    const float* const aura = controls.aura.data();

    for (std::size_t i = 0; i < m; ++i)
    {
        const float swing = sine(min_keep_nan(std::abs(v[i]), PI));
        bias[i] = std::copysign(swing, v[i]) * aura[i] * x[i] * FULL_AMOUNT;
        // d for d <= 1, d^2 above.
        budget[i] = std::max(drive[i], 1.0f) * drive[i];
        shaped[i] = x[i];
    }

    int stage_count = 0;
    for (std::size_t i = 0; i < m; ++i)
    {
        stage_count = std::max(stage_count, stages_for(budget[i]));
    }

    // Every sample runs the same number of passes so that the loop vectorises; a sample whose own
    // budget is used up keeps its value through the remaining passes.
    const float* const warmth = controls.warmth.data();
    for (int stage = 0; stage < stage_count; ++stage)
    {
        for (std::size_t i = 0; i < m; ++i)
        {
            const float r = budget[i];
            const float b = bias[i];
            const float y = shaped[i];
            const float w = warmth[i];
            // Only the last, partial stage feels the warmth through `full`.
            const float full = 1.0f + (1.0f - w) * WARMTH_HEADROOM;
            const float amount = r > 1.0f ? FULL_AMOUNT : full * r;
            const float warmth_skew = w / HALF_PI;
            const float s1 = sine(min_keep_nan(std::abs(y) + b, HALF_PI));
            const float s2 = sine(min_keep_nan(fused_multiply_add(s1, amount, b), HALF_PI));
            const bool rising = y > 0.0f;
            const float c = rising ? amount - warmth_skew : amount + warmth_skew;
            const float pull = (c + b) * s2;
            const float next = y * (1.0f - c + b) + (rising ? pull : -pull);
            shaped[i] = r <= 0.0f ? y : next;
            budget[i] = r - 1.0f;
        }
    }

    float* const out = samples.data();
    const float* const gain = controls.output_gain.data();
    const float* const mix = controls.mix.data();
    for (std::size_t i = 0; i < m; ++i)
    {
        out[i] = (1.0f - mix[i]) * out[i] + gain[i] * shaped[i] * mix[i];
    }
}

} // namespace velthorine

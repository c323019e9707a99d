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

// The loops below take restrict-qualified pointers so that the compiler vectorises them without
// run-time overlap checks; every buffer is a distinct array.

// b = sgn(v) * sin(min(|v|, pi)) * a * x * FULL_AMOUNT; a NaN slew gives a NaN bias.
void compute_bias(float* __restrict bias, const float* __restrict slew,
                  const float* __restrict aura, const float* __restrict x, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        const float swing = sine(min_keep_nan(std::abs(slew[i]), PI));
        bias[i] = std::copysign(swing, slew[i]) * aura[i] * x[i] * FULL_AMOUNT;
    }
}

// The stage budget r: d for d <= 1, d^2 above.
void compute_budget(float* __restrict budget, const float* __restrict drive, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        budget[i] = std::max(drive[i], 1.0f) * drive[i];
    }
}

// One stage on every sample whose budget is not used up (r > 0, or NaN); the others keep their
// value. Every sample runs the same passes so that this loop vectorises.
void run_stage(float* __restrict shaped, float* __restrict budget, const float* __restrict bias,
               const float* __restrict warmth, std::size_t m)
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

// (1 - q) * x + g * y * q, in place of x.
void mix_output(float* __restrict out, const float* __restrict shaped, const float* __restrict gain,
                const float* __restrict mix, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        out[i] = (1.0f - mix[i]) * out[i] + gain[i] * shaped[i] * mix[i];
    }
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
    compute_bias(bias_.data(), slew.data(), controls.aura.data(), samples.data(), m);
    compute_budget(budget_.data(), controls.drive.data(), m);
    std::copy_n(samples.begin(), m, shaped_.begin());

    int stage_count = 0;
    for (std::size_t i = 0; i < m; ++i)
    {
        stage_count = std::max(stage_count, stages_for(budget_[i]));
    }
    for (int stage = 0; stage < stage_count; ++stage)
    {
        run_stage(shaped_.data(), budget_.data(), bias_.data(), controls.warmth.data(), m);
    }

    mix_output(samples.data(), shaped_.data(), controls.output_gain.data(), controls.mix.data(), m);
}

} // namespace velthorine

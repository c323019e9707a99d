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
// Bounds the stage count when the budget is infinite (a drive that never arrives here).
constexpr float MAX_STAGE_BUDGET = 64.0f;

// NaN-propagating minimum: a NaN `value` stays NaN.
inline float min_keep_nan(float value, float limit)
{
    return limit < value ? limit : value;
}

// Number of passes that a block whose largest budget is `highest` needs: ceil(highest), at
// least one when some budget is NaN (whose sample runs one stage and comes out NaN), none when
// every budget is at or below zero.
int stages_for(float highest, bool any_nan)
{
    const int finite_stages =
        highest > 0.0f ? static_cast<int>(std::ceil(std::min(highest, MAX_STAGE_BUDGET))) : 0;
    return any_nan ? std::max(finite_stages, 1) : finite_stages;
}

// The loops below take restrict-qualified pointers so that the compiler vectorises them without
// run-time overlap checks; every buffer is a distinct array. The two loops that hold the sines
// are also built for AVX2 and chosen when the library loads on a processor that has it; they do
// the same IEEE operations in the same order (no contraction, the fused multiply-add done the
// same way), so both builds give the same samples.
// ThreadSanitizer's runtime is not ready when the loader runs the clones' resolvers, so a
// ThreadSanitizer build keeps the default build only.
#if defined(__SANITIZE_THREAD__)
#define VORN_SHAPER_CLONES
#else
#define VORN_SHAPER_CLONES __attribute__((target_clones("avx2,fma", "default")))
#endif

// b = sgn(v) * sin(min(|v|, pi)) * a * x * FULL_AMOUNT; a NaN slew gives a NaN bias.
VORN_SHAPER_CLONES void compute_bias(float* __restrict bias, const float* __restrict slew,
                                     const float* __restrict aura, const float* __restrict x,
                                     std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        const float swing = sine(min_keep_nan(std::abs(slew[i]), PI));
        bias[i] = std::copysign(swing, slew[i]) * aura[i] * x[i] * FULL_AMOUNT;
    }
}

// The stage budget r: d for d <= 1, d^2 above. Returns the number of passes the block needs.
int compute_budget(float* __restrict budget, const float* __restrict drive, std::size_t m)
{
    float highest = 0.0f;
    int nan_count = 0;
    for (std::size_t i = 0; i < m; ++i)
    {
        const float r = std::max(drive[i], 1.0f) * drive[i];
        budget[i] = r;
        highest = r > highest ? r : highest;
        nan_count += r != r ? 1 : 0;
    }
    return stages_for(highest, nan_count > 0);
}

// Per-sample warmth terms: the gain of a partial stage, 1 + (1 - w) * WARMTH_HEADROOM, and the
// half-wave skew w / (pi/2).
void compute_warmth(float* __restrict full, float* __restrict skew, const float* __restrict warmth,
                    std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        full[i] = 1.0f + (1.0f - warmth[i]) * WARMTH_HEADROOM;
        skew[i] = warmth[i] / HALF_PI;
    }
}

// One stage on every sample whose budget is not used up (r > 0, or NaN); the others keep their
// value. Every sample runs the same passes so that this loop vectorises.
VORN_SHAPER_CLONES void run_stage(float* __restrict shaped, float* __restrict budget,
                                  const float* __restrict bias, const float* __restrict full,
                                  const float* __restrict skew, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        const float r = budget[i];
        const float b = bias[i];
        const float y = shaped[i];
        // Loaded unconditionally: a load under a condition would keep the loop scalar.
        const float partial = full[i] * r;
        const float warmth_skew = skew[i];
        // Only the last, partial stage feels the warmth through `full`.
        const float amount = r > 1.0f ? FULL_AMOUNT : partial;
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
    : bias_(max_block, 0.0f), budget_(max_block, 0.0f), full_(max_block, 0.0f),
      skew_(max_block, 0.0f), shaped_(max_block, 0.0f)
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
    std::copy_n(samples.begin(), m, shaped_.begin());
    const int stage_count = compute_budget(budget_.data(), controls.drive.data(), m);
    // Without a stage the bias and warmth have nothing to act on.
    if (stage_count > 0)
    {
        compute_bias(bias_.data(), slew.data(), controls.aura.data(), samples.data(), m);
        compute_warmth(full_.data(), skew_.data(), controls.warmth.data(), m);
    }
    for (int stage = 0; stage < stage_count; ++stage)
    {
        run_stage(shaped_.data(), budget_.data(), bias_.data(), full_.data(), skew_.data(), m);
    }

    mix_output(samples.data(), shaped_.data(), controls.output_gain.data(), controls.mix.data(), m);
}

} // namespace velthorine

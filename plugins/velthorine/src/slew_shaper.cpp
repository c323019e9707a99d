#include "slew_shaper.hpp"

#include "cpu_features.hpp"
#include "sine.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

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
// Samples per group in the budget loop: the widest vector of floats that the loops use.
constexpr std::size_t LANES = 8;

// NaN-propagating minimum: a NaN `value` stays NaN.
[[gnu::always_inline]] inline float min_keep_nan(float value, float limit)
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
// run-time overlap checks; every buffer is a distinct array. They are templates on `Fused` and
// inlined into two entry points: one for any x86-64 processor and one built for AVX2 with fused
// multiply-add, chosen once when the shaper is made. The two differ only by rounding (the sine's
// reduction and polynomial use fused steps in the second).

// `value` times +1 or -1 by the sign bit of `sign`.
[[gnu::always_inline]] inline float times_sign_of(float value, float sign)
{
    constexpr std::uint32_t SIGN_BIT = 0x80000000u;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^
                                (std::bit_cast<std::uint32_t>(sign) & SIGN_BIT));
}

// b = sgn(v) * sin(min(|v|, pi)) * a * x * FULL_AMOUNT; a NaN slew gives a NaN bias. The sine is
// not always positive: at the float pi, where every slew of pi or more lands, it is -8.7e-8, so
// the slew's sign multiplies it rather than replacing its sign.
template <bool Fused>
[[gnu::always_inline]] inline void
compute_bias(float* __restrict bias, const float* __restrict slew, const float* __restrict aura,
             const float* __restrict x, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        const float swing = sine<Fused>(min_keep_nan(std::abs(slew[i]), PI));
        bias[i] = times_sign_of(swing, slew[i]) * aura[i] * x[i] * FULL_AMOUNT;
    }
}

// The stage budget r: d for d <= 1, d^2 above. Returns the number of passes the block needs.
// The largest budget and the NaN test are kept per lane of a group, which vectorises where a
// single running maximum would not.
[[gnu::always_inline]] inline int compute_budget(float* __restrict budget,
                                                 const float* __restrict drive, std::size_t m)
{
    std::array<float, LANES> highest{};
    std::array<int, LANES> nan_seen{};
    std::size_t i = 0;
    for (; i + LANES <= m; i += LANES)
    {
        for (std::size_t lane = 0; lane < LANES; ++lane)
        {
            const float d = drive[i + lane];
            const float r = std::max(d, 1.0f) * d;
            budget[i + lane] = r;
            highest[lane] = r > highest[lane] ? r : highest[lane];
            nan_seen[lane] |= r != r ? 1 : 0;
        }
    }
    for (; i < m; ++i)
    {
        const float r = std::max(drive[i], 1.0f) * drive[i];
        budget[i] = r;
        highest[0] = r > highest[0] ? r : highest[0];
        nan_seen[0] |= r != r ? 1 : 0;
    }
    float block_highest = 0.0f;
    bool any_nan = false;
    for (std::size_t lane = 0; lane < LANES; ++lane)
    {
        block_highest = std::max(block_highest, highest[lane]);
        any_nan = any_nan || nan_seen[lane] != 0;
    }
    return stages_for(block_highest, any_nan);
}

// Per-sample warmth terms: the gain of a partial stage, 1 + (1 - w) * WARMTH_HEADROOM, and the
// half-wave skew w / (pi/2).
[[gnu::always_inline]] inline void compute_warmth(float* __restrict full, float* __restrict skew,
                                                  const float* __restrict warmth, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        full[i] = 1.0f + (1.0f - warmth[i]) * WARMTH_HEADROOM;
        skew[i] = warmth[i] / HALF_PI;
    }
}

// One stage on every sample whose budget is not used up (r > 0, or NaN); the others keep their
// value. Every sample runs the same passes so that this loop vectorises. `Narrow` when every
// sine argument of the stages that count lies within [-pi/2, pi/2] (see narrow_arguments()),
// which needs no reduction and gives the same floats (in the portable build up to rounding next
// to +-pi/2).
template <bool Fused, bool Narrow>
[[gnu::always_inline]] inline void
run_stage(float* __restrict shaped, float* __restrict budget, const float* __restrict bias,
          const float* __restrict full, const float* __restrict skew, std::size_t m)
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
        const auto stage_sine = [](float x)
        { return Narrow ? sine_within_half_pi<Fused>(x) : sine<Fused>(x); };
        const float s1 = stage_sine(min_keep_nan(std::abs(y) + b, HALF_PI));
        const float s2 =
            stage_sine(min_keep_nan(fused_multiply_add<Fused>(s1, amount, b), HALF_PI));
        const bool rising = y > 0.0f;
        const float c = rising ? amount - warmth_skew : amount + warmth_skew;
        const float pull = (c + b) * s2;
        const float next = y * (1.0f - c + b) + (rising ? pull : -pull);
        shaped[i] = r <= 0.0f ? y : next;
        budget[i] = r - 1.0f;
    }
}

// Whether the stages' sine arguments all lie within [-pi/2, pi/2], so that the stages may skip
// the sine's reduction. They are limited to pi/2 from above. From below, s1's argument |y| + b is
// at least b, and s2's, s1 * amount + b, at least b - FULL_AMOUNT, as |s1| <= 1 and a stage that
// counts (r > 0) has an amount of at most FULL_AMOUNT while the warmth is not negative; pi/2 -
// FULL_AMOUNT is 0.0137, so every bias at or above -0.01 keeps both clear of -pi/2. A NaN bias or
// a negative warmth anywhere takes the reducing stages. Lanes as in compute_budget().
[[gnu::always_inline]] inline bool narrow_arguments(const float* __restrict bias,
                                                    const float* __restrict warmth, std::size_t m)
{
    constexpr float LOWEST_BIAS = -0.01f;
    std::array<int, LANES> wide{};
    std::size_t i = 0;
    for (; i + LANES <= m; i += LANES)
    {
        for (std::size_t lane = 0; lane < LANES; ++lane)
        {
            const bool bias_ok = bias[i + lane] >= LOWEST_BIAS;
            wide[lane] |= (bias_ok && !(warmth[i + lane] < 0.0f)) ? 0 : 1;
        }
    }
    for (; i < m; ++i)
    {
        const bool bias_ok = bias[i] >= LOWEST_BIAS;
        wide[0] |= (bias_ok && !(warmth[i] < 0.0f)) ? 0 : 1;
    }
    int any_wide = 0;
    for (const int lane : wide)
    {
        any_wide |= lane;
    }
    return any_wide == 0;
}

// (1 - q) * x + g * y * q, in place of x.
[[gnu::always_inline]] inline void mix_output(float* __restrict out, const float* __restrict shaped,
                                              const float* __restrict gain,
                                              const float* __restrict mix, std::size_t m)
{
    for (std::size_t i = 0; i < m; ++i)
    {
        out[i] = (1.0f - mix[i]) * out[i] + gain[i] * shaped[i] * mix[i];
    }
}

// The working buffers of one block.
struct Scratch
{
    float* bias;
    float* budget;
    float* full;
    float* skew;
    float* shaped;
};

template <bool Fused>
[[gnu::always_inline]] inline void shape_block(float* samples, const float* slew,
                                               const ShaperControls& controls,
                                               const Scratch& scratch, std::size_t m)
{
    std::copy_n(samples, m, scratch.shaped);
    const int stage_count = compute_budget(scratch.budget, controls.drive.data(), m);
    // Without a stage the bias and warmth have nothing to act on.
    if (stage_count > 0)
    {
        compute_bias<Fused>(scratch.bias, slew, controls.aura.data(), samples, m);
        compute_warmth(scratch.full, scratch.skew, controls.warmth.data(), m);
    }
    if (stage_count > 0 && narrow_arguments(scratch.bias, controls.warmth.data(), m))
    {
        for (int stage = 0; stage < stage_count; ++stage)
        {
            run_stage<Fused, true>(scratch.shaped, scratch.budget, scratch.bias, scratch.full,
                                   scratch.skew, m);
        }
    }
    else
    {
        for (int stage = 0; stage < stage_count; ++stage)
        {
            run_stage<Fused, false>(scratch.shaped, scratch.budget, scratch.bias, scratch.full,
                                    scratch.skew, m);
        }
    }
    mix_output(samples, scratch.shaped, controls.output_gain.data(), controls.mix.data(), m);
}

void shape_portable(float* samples, const float* slew, const ShaperControls& controls,
                    const Scratch& scratch, std::size_t m)
{
    shape_block<false>(samples, slew, controls, scratch, m);
}

__attribute__((target("avx2,fma"))) void shape_fused(float* samples, const float* slew,
                                                     const ShaperControls& controls,
                                                     const Scratch& scratch, std::size_t m)
{
    shape_block<true>(samples, slew, controls, scratch, m);
}

} // namespace

bool SlewShaper::fused_path_available()
{
    return has_avx2_fma();
}

SlewShaper::SlewShaper(std::size_t max_block, bool fused)
    : fused_(fused), bias_(max_block, 0.0f), budget_(max_block, 0.0f), full_(max_block, 0.0f),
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
    const Scratch scratch{bias_.data(), budget_.data(), full_.data(), skew_.data(), shaped_.data()};
    if (fused_)
    {
        shape_fused(samples.data(), slew.data(), controls, scratch, m);
    }
    else
    {
        shape_portable(samples.data(), slew.data(), controls, scratch, m);
    }
}

} // namespace velthorine

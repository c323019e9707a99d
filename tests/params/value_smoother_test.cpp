/*
 * Tests ValueSmoother, which moves a value toward a new target over a number of samples. restart
 * derives the step count from smoothing time, sample rate and an oversampling factor read at that
 * moment. next_value, advance and fill_block then move along a linear, geometric or exponential
 * ramp, which must end exactly on the target. Ramps that cannot produce finite steps jump straight
 * to the target, as reset restarts do. started() builds each case with a reset restart to from
 * followed by a ramped restart to to.
 */
#include "params/value_smoother.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using vorn::params::SmoothingKind;
using vorn::params::ValueSmoother;

// A ramp accumulated over hundreds of f32 steps drifts by a few ulps per step.
constexpr float accumulated_tolerance = 1e-4f;

// The first restart, with reset true, sets the current value without a ramp; the second starts the
// ramp toward to from there.
ValueSmoother<float> started(SmoothingKind kind, float from, float to, float rate)
{
    ValueSmoother<float> smoother(std::move(kind));
    smoother.restart(from, true, rate);
    smoother.restart(to, false, rate);
    return smoother;
}

struct RestartCase
{
    const char* name;
    SmoothingKind kind;
    float rate;
    std::int32_t steps;
};

// Steps are time in ms × rate / 1000, rounded half away from zero: 10 ms at 48 kHz is 480, and 1
// ms at 2500 Hz is 2.5, which rounds to 3. Zero or negative time and a zero rate give 0 steps. No
// smoothing leaves 1 step, so the jump comes at the next pull. Oversampling multiplies the count:
// 20 ms × 44.1 kHz × 4 = 3528, and nesting gives 1 × 4 × 4 = 16. A count beyond int32 (1e9 ms × 48
// = 4.8e10) is reported as -1.
TEST(ValueSmoother, StepCountFollowsTimeRateAndOversampling)
{
    const auto factor = std::make_shared<std::atomic<float>>(4.0f);
    const std::vector<RestartCase> cases{
        {"linear 10 ms at 48 kHz", SmoothingKind::linear_ramp(10.0f), 48000.0f, 480},
        {"geometric 10 ms at 48 kHz", SmoothingKind::geometric_ramp(10.0f), 48000.0f, 480},
        {"exponential 10 ms at 48 kHz", SmoothingKind::exponential_approach(10.0f), 48000.0f, 480},
        {"rounds half away", SmoothingKind::linear_ramp(1.0f), 2500.0f, 3},
        {"zero time", SmoothingKind::linear_ramp(0.0f), 48000.0f, 0},
        {"zero rate", SmoothingKind::linear_ramp(10.0f), 0.0f, 0},
        {"negative time", SmoothingKind::linear_ramp(-10.0f), 48000.0f, 0},
        {"no smoothing", SmoothingKind::no_smoothing(), 48000.0f, 1},
        {"oversampled", SmoothingKind::follow_oversampling(factor, SmoothingKind::linear_ramp(20)),
         44100.0f, 3528},
        {"nested oversampling",
         SmoothingKind::follow_oversampling(
             factor, SmoothingKind::follow_oversampling(factor, SmoothingKind::linear_ramp(1))),
         1000.0f, 16},
        {"count beyond i32 is not smoothing", SmoothingKind::linear_ramp(1e9f), 48000.0f, -1},
    };
    for (const RestartCase& c : cases)
    {
        const ValueSmoother<float> smoother = started(c.kind, 1.0f, 2.0f, c.rate);
        EXPECT_EQ(smoother.steps_left(), c.steps) << c.name;
        EXPECT_EQ(smoother.target(), 2.0f) << c.name;
        EXPECT_EQ(smoother.current(), 1.0f) << c.name;
    }
}

// The factor is read only by restart. Storing 8 leaves the running ramp at 20 steps (10 ms at 1
// kHz × 2), and the next restart gives 10 × 8 = 80.
TEST(ValueSmoother, OversamplingFactorIsReadAtRestart)
{
    const auto factor = std::make_shared<std::atomic<float>>(2.0f);
    ValueSmoother<float> smoother(
        SmoothingKind::follow_oversampling(factor, SmoothingKind::linear_ramp(10.0f)));
    smoother.restart(1.0f, false, 1000.0f);
    EXPECT_EQ(smoother.steps_left(), 20);
    factor->store(8.0f);
    EXPECT_EQ(smoother.steps_left(), 20);
    smoother.restart(2.0f, false, 1000.0f);
    EXPECT_EQ(smoother.steps_left(), 80);
}

// Each pull adds 1/480. After 479 pulls the accumulated sum is still below 1, and the last pull
// returns the target exactly instead of the drifted sum; later pulls keep returning it.
TEST(ValueSmoother, LinearRampEndsExactlyOnTarget)
{
    ValueSmoother<float> smoother = started(SmoothingKind::linear_ramp(10.0f), 0.0f, 1.0f, 48000);
    EXPECT_FLOAT_EQ(smoother.step(), 1.0f / 480.0f);
    float value = 0.0f;
    for (int i = 0; i < 479; ++i)
    {
        value = smoother.next_value();
        EXPECT_NEAR(value, static_cast<float>(i + 1) / 480.0f, accumulated_tolerance) << i;
    }
    EXPECT_LT(value, 1.0f);
    EXPECT_EQ(smoother.next_value(), 1.0f);
    EXPECT_EQ(smoother.current(), 1.0f);
    EXPECT_FALSE(smoother.is_smoothing());
    EXPECT_EQ(smoother.next_value(), 1.0f);
}

// From 100 to 1600 in 4 steps (1 ms at 4 kHz) the factor is (1600 / 100)^(1/4) = 2, so each pull
// doubles the value and the last lands exactly on 1600.
TEST(ValueSmoother, GeometricRampMultipliesEvenly)
{
    ValueSmoother<float> smoother =
        started(SmoothingKind::geometric_ramp(1.0f), 100.0f, 1600.0f, 4000.0f);
    ASSERT_EQ(smoother.steps_left(), 4);
    EXPECT_FLOAT_EQ(smoother.step(), 2.0f);
    EXPECT_FLOAT_EQ(smoother.next_value(), 200.0f);
    EXPECT_FLOAT_EQ(smoother.next_value(), 400.0f);
    EXPECT_FLOAT_EQ(smoother.next_value(), 800.0f);
    EXPECT_EQ(smoother.next_value(), 1600.0f);
}

// Equal factors cannot lead from zero, to zero or across it (values outside a range reach the
// smoother through saved states), and a ramp from a value that is not finite would stay there: each
// of these jumps to the target, as a reset does, instead of handing out NaN for the whole ramp.
TEST(ValueSmoother, RampsWithoutFiniteStepsJumpToTheTarget)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        SmoothingKind kind;
        float from;
        float to;
    } cases[] = {
        {"geometric from zero", SmoothingKind::geometric_ramp(1.0f), 0.0f, 1.0f},
        {"geometric to zero", SmoothingKind::geometric_ramp(1.0f), 0.5f, 0.0f},
        {"geometric across zero", SmoothingKind::geometric_ramp(1.0f), 0.5f, -6.5f},
        {"geometric from NaN", SmoothingKind::geometric_ramp(1.0f), nan, 0.5f},
        {"linear from NaN", SmoothingKind::linear_ramp(1.0f), nan, 0.5f},
        {"linear from infinity", SmoothingKind::linear_ramp(1.0f), infinity, 0.5f},
        {"exponential from NaN", SmoothingKind::exponential_approach(1.0f), nan, 0.5f},
    };
    // The restart has already jumped, so every way of reading the smoother (current, fill_block,
    // next_value and advance) must give the target.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValueSmoother<float> smoother = started(c.kind, c.from, c.to, 4000.0f);
        EXPECT_FALSE(smoother.is_smoothing());
        EXPECT_EQ(smoother.current(), c.to);
        std::array<float, 8> block{};
        smoother.fill_block(block);
        EXPECT_EQ(block, (std::array<float, 8>{c.to, c.to, c.to, c.to, c.to, c.to, c.to, c.to}));
        EXPECT_EQ(smoother.next_value(), c.to);
        EXPECT_EQ(smoother.advance(3), c.to);
    }
    // Between two values of one sign the ramp stays geometric, also below zero.
    ValueSmoother<float> negative =
        started(SmoothingKind::geometric_ramp(1.0f), -100.0f, -400.0f, 2000.0f);
    // -100 to -400 in 2 steps has factor sqrt(4) = 2, so the pulls give -200 and then exactly
    // -400.
    ASSERT_EQ(negative.steps_left(), 2);
    EXPECT_FLOAT_EQ(negative.next_value(), -200.0f);
    EXPECT_EQ(negative.next_value(), -400.0f);
}

// Each step keeps 0.0001^(1/480) ≈ 0.981 of the remaining distance, so after 479 steps about
// 0.0001 is left. The values must rise on every pull, and the last pull snaps to the target.
TEST(ValueSmoother, ExponentialApproachReachesTheTargetOnTheLastPull)
{
    ValueSmoother<float> smoother =
        started(SmoothingKind::exponential_approach(10.0f), 0.0f, 1.0f, 48000.0f);
    EXPECT_FLOAT_EQ(smoother.step(), static_cast<float>(std::pow(0.0001, 1.0 / 480.0)));
    EXPECT_NEAR(smoother.step(), 0.981f, 0.001f);
    float value = 0.0f;
    for (int i = 0; i < 479; ++i)
    {
        const float next = smoother.next_value();
        EXPECT_GT(next, value) << i;
        value = next;
    }
    // One sample before the end it has covered all but about 0.0001 of the distance.
    EXPECT_NEAR(value, 0.9999f, 0.0001f);
    EXPECT_EQ(smoother.next_value(), 1.0f);
}

// no_smoothing takes one step, so it reports smoothing right after the restart and reaches the
// target on the next pull.
TEST(ValueSmoother, NoSmoothingJumpsAtTheNextPull)
{
    ValueSmoother<float> smoother = started(SmoothingKind::no_smoothing(), 0.0f, 3.0f, 48000.0f);
    EXPECT_TRUE(smoother.is_smoothing());
    EXPECT_EQ(smoother.next_value(), 3.0f);
    EXPECT_FALSE(smoother.is_smoothing());
}

// Zero steps leave the smoother idle at once, so the pull hands out the target directly.
TEST(ValueSmoother, ZeroLengthRampReturnsTheTargetAtOnce)
{
    ValueSmoother<float> smoother = started(SmoothingKind::linear_ramp(0.0f), 0.0f, 3.0f, 48000);
    EXPECT_EQ(smoother.next_value(), 3.0f);
    // Idle pulls do not write the current value.
    EXPECT_EQ(smoother.current(), 0.0f);
}

// A reset restart in the middle of a ramp sets current to the new value and clears the remaining
// steps.
TEST(ValueSmoother, ResetJumpsWithoutARamp)
{
    ValueSmoother<float> smoother = started(SmoothingKind::linear_ramp(10.0f), 0.0f, 1.0f, 48000);
    smoother.next_value();
    smoother.restart(5.0f, true, 48000.0f);
    EXPECT_EQ(smoother.current(), 5.0f);
    EXPECT_EQ(smoother.steps_left(), 0);
    EXPECT_EQ(smoother.next_value(), 5.0f);
}

// After 5 of 10 steps the value stands at 0.5. The new 10-step ramp from there to 0 moves by
// -0.05, so the first pull gives 0.45.
TEST(ValueSmoother, NewRampStartsWhereTheOldOneStands)
{
    ValueSmoother<float> smoother = started(SmoothingKind::linear_ramp(1.0f), 0.0f, 1.0f, 10000);
    smoother.advance(5);
    EXPECT_FLOAT_EQ(smoother.current(), 0.5f);
    smoother.restart(0.0f, false, 10000.0f);
    EXPECT_EQ(smoother.steps_left(), 10);
    EXPECT_FLOAT_EQ(smoother.next_value(), 0.45f);
}

struct AdvanceCase
{
    const char* name;
    SmoothingKind kind;
    std::uint32_t samples;
    float expected;
    std::int32_t steps_after;
};

// With 10 steps from 1 to 1024, linear moves 102.3 per step, so 4 samples reach 410.2. Geometric
// doubles each step (1024^(1/10) = 2), so 5 samples reach 32. Exponential leaves 1023 ×
// 0.0001^(5/10) = 1023 × 0.01 after 5. Advancing past the end, even by the uint32 maximum, stops
// on the target with 0 steps left. No smoothing with 0 samples already returns the target yet
// keeps its 1 pending step.
TEST(ValueSmoother, AdvanceJumpsAlongTheRamp)
{
    // Each ramp: 10 steps (1 ms at 10 kHz) from 1 to 1024.
    const std::vector<AdvanceCase> cases{
        {"linear part way", SmoothingKind::linear_ramp(1.0f), 4, 1.0f + 4.0f * 102.3f, 6},
        {"linear zero", SmoothingKind::linear_ramp(1.0f), 0, 1.0f, 10},
        {"linear to the end", SmoothingKind::linear_ramp(1.0f), 10, 1024.0f, 0},
        {"linear beyond the end", SmoothingKind::linear_ramp(1.0f), 1000, 1024.0f, 0},
        {"geometric part way", SmoothingKind::geometric_ramp(1.0f), 5, 32.0f, 5},
        {"geometric to the end", SmoothingKind::geometric_ramp(1.0f), 10, 1024.0f, 0},
        {"exponential part way", SmoothingKind::exponential_approach(1.0f), 5,
         1024.0f - 1023.0f * 0.01f, 5},
        {"exponential beyond", SmoothingKind::exponential_approach(1.0f), 11, 1024.0f, 0},
        {"no smoothing", SmoothingKind::no_smoothing(), 0, 1024.0f, 1},
        {"huge count", SmoothingKind::linear_ramp(1.0f), 4294967295u, 1024.0f, 0},
    };
    for (const AdvanceCase& c : cases)
    {
        ValueSmoother<float> smoother = started(c.kind, 1.0f, 1024.0f, 10000.0f);
        EXPECT_NEAR(smoother.advance(c.samples), c.expected, c.expected * 1e-5f) << c.name;
        EXPECT_EQ(smoother.steps_left(), c.steps_after) << c.name;
    }
}

// On an idle smoother, advance returns the target whatever the sample count.
TEST(ValueSmoother, AdvanceWhenIdleReturnsTheTarget)
{
    ValueSmoother<float> smoother(SmoothingKind::linear_ramp(1.0f));
    smoother.restart(7.0f, true, 48000.0f);
    EXPECT_EQ(smoother.advance(100), 7.0f);
}

struct FillCase
{
    const char* name;
    std::size_t length;
    std::size_t ramp_values;
};

// The 10th step lands on the target, so a block of 10 or more holds 9 ramp values followed by the
// target, a block of 4 holds only ramp values, and an empty block changes nothing. Afterwards the
// filled smoother must stand where the pulled one does.
TEST(ValueSmoother, FillBlockMatchesSuccessivePulls)
{
    // 10 steps (1 ms at 10 kHz).
    const std::vector<FillCase> cases{
        {"longer than the ramp", 64, 9},
        {"exactly the ramp", 10, 9},
        {"shorter than the ramp", 4, 4},
        {"empty", 0, 0},
    };
    for (const SmoothingKind& kind :
         {SmoothingKind::linear_ramp(1.0f), SmoothingKind::geometric_ramp(1.0f),
          SmoothingKind::exponential_approach(1.0f)})
    {
        for (const FillCase& c : cases)
        {
            ValueSmoother<float> filled = started(kind, 2.0f, 20.0f, 10000.0f);
            ValueSmoother<float> pulled = started(kind, 2.0f, 20.0f, 10000.0f);
            // The block starts at -1, so any slot fill_block leaves unwritten fails the
            // comparison.
            std::vector<float> block(c.length, -1.0f);
            filled.fill_block(block);
            for (std::size_t i = 0; i < c.length; ++i)
            {
                const float expected = pulled.next_value();
                if (i < c.ramp_values)
                {
                    EXPECT_NEAR(block[i], expected, 1e-4f) << c.name << " at " << i;
                    EXPECT_NE(block[i], 20.0f) << c.name << " at " << i;
                }
                else
                {
                    EXPECT_EQ(block[i], 20.0f) << c.name << " at " << i;
                }
            }
            EXPECT_EQ(filled.steps_left(), pulled.steps_left()) << c.name;
            EXPECT_NEAR(filled.current(), pulled.current(), 1e-4f) << c.name;
        }
    }
}

// An idle smoother fills every slot with its target.
TEST(ValueSmoother, FillBlockWhenIdleWritesTheTarget)
{
    ValueSmoother<float> smoother(SmoothingKind::linear_ramp(1.0f));
    smoother.restart(0.5f, true, 48000.0f);
    std::array<float, 8> block{};
    smoother.fill_block(block);
    for (const float value : block)
    {
        EXPECT_EQ(value, 0.5f);
    }
}

// An int32 target ramps through float values: 0 to 8 in 4 steps (1 ms at 4 kHz) moves 2 per pull,
// advance(3) finishes at 8, and target() still gives 8.
TEST(ValueSmoother, IntegerTargetsSmoothAsFloats)
{
    ValueSmoother<std::int32_t> smoother(SmoothingKind::linear_ramp(1.0f));
    smoother.restart(0, true, 4000.0f);
    smoother.restart(8, false, 4000.0f);
    EXPECT_EQ(smoother.steps_left(), 4);
    EXPECT_FLOAT_EQ(smoother.next_value(), 2.0f);
    EXPECT_FLOAT_EQ(smoother.advance(3), 8.0f);
    EXPECT_EQ(smoother.target(), 8);
}

} // namespace

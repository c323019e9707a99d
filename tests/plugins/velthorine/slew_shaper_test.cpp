/*
 * Tests SlewShaper, which processes a block in place from a per-sample slew signal and five
 * per-sample controls: drive, warmth, aura, gain and mix. reference() writes the shaping of one
 * sample out plainly, and most tests compare the shaper with it within a relative tolerance, on
 * the portable loops and, where available, the fused ones. The other tests check exact identities:
 * zero drive gives the blend of input and gain, zero mix gives the dry input, zero warmth keeps
 * the half waves symmetric, zero slew cancels aura, and a NaN slew gives NaN. Each call to shape
 * builds a new shaper, so no state carries between cases.
 */
#include "slew_shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using velthorine::ShaperControls;
using velthorine::SlewShaper;

// Passed to every SlewShaper; no block here is longer.
constexpr std::size_t MAX_BLOCK = 512;
constexpr float PI = 3.1415927f;

// The defaults give zero drive at unit gain and full mix.
struct Settings
{
    float drive = 0.0f;
    float warmth = 0.0f;
    float aura = 0.0f;
    float gain = 1.0f;
    float mix = 1.0f;
};

// Control blocks holding constant settings.
struct ConstantControls
{
    // Each control holds n copies of its setting; a test may overwrite entries afterwards, as the
    // drive ramp does.
    explicit ConstantControls(const Settings& s, std::size_t n)
        : drive(n, s.drive), warmth(n, s.warmth), aura(n, s.aura), gain(n, s.gain), mix(n, s.mix)
    {
    }
    [[nodiscard]] ShaperControls view() const { return {drive, warmth, aura, gain, mix}; }
    std::vector<float> drive, warmth, aura, gain, mix;
};

// Uniform values in [-amplitude, amplitude) from a fixed seed, so every run sees the same signal.
std::vector<float> noise(std::size_t n, unsigned seed, float amplitude)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> values(n);
    for (float& v : values)
    {
        v = distribution(random);
    }
    return values;
}

// The shaping of one sample written out plainly, with the library's sine and fma.
float reference(float x, float v, float d, float w, float a, float g, float q)
{
    // sgn(v) by the sign bit multiplies the sine, whose own sign is kept.
    const float sign = std::signbit(v) ? -1.0f : 1.0f;
    // The bias scales with x and with the sine of the clamped slew, so zero slew, zero aura or
    // zero input gives no bias.
    const float b = sign * std::sin(std::fmin(std::fabs(v), PI)) * a * x * 1.5570797f;
    // Each pass subtracts 1 from r: drive 0.5 gives r = 0.5 and one partial pass, drive 1.5 gives
    // r = 2.25 and passes at 2.25, 1.25 and 0.25, and drive 2 gives r = 4 and four passes; drive 0
    // or less skips the loop and leaves y = x.
    float r = std::fmax(d, 1.0f) * d;
    float y = x;
    if (r > 0.0f)
    {
        // At warmth 1 the last pass's amount is r itself; at warmth 0 it is r times the fixed
        // amount of the earlier passes.
        const float full = 1.0f + (1.0f - w) * 0.5570797f;
        const float wq = w / 1.5707964f;
        do
        {
            const float amount = r > 1.0f ? 1.5570797f : full * r;
            const float s1 = std::sin(std::fmin(std::fabs(y) + b, 1.5707964f));
            const float s2 = std::sin(std::fmin(std::fma(s1, amount, b), 1.5707964f));
            // wq lowers c for positive y and raises it for zero or negative y, so warmth makes the
            // half waves differ; at warmth 0 the branches mirror each other.
            if (y > 0.0f)
            {
                const float c = amount - wq;
                y = y * (1.0f - c + b) + (c + b) * s2;
            }
            else
            {
                const float c = amount + wq;
                y = y * (1.0f - c + b) - (c + b) * s2;
            }
            r -= 1.0f;
        } while (r > 0.0f);
    }
    // Mix 0 gives x exactly; with y = x this is the blend ZeroDriveIsTheInputAtTheOutputGain
    // expects.
    return (1.0f - q) * x + g * y * q;
}

std::vector<float> shape(std::vector<float> x, const std::vector<float>& slew,
                         const ShaperControls& controls,
                         bool fused = SlewShaper::fused_path_available())
{
    SlewShaper shaper(MAX_BLOCK, fused);
    shaper.process(x, slew, controls);
    return x;
}

// The shaper's loops for any processor and, where this one has AVX2 and fused multiply-add, those
// built for it.
std::vector<bool> paths()
{
    // The portable loops are always tested; the fused ones only where SlewShaper reports them
    // available.
    std::vector<bool> result{false};
    if (SlewShaper::fused_path_available())
    {
        result.push_back(true);
    }
    return result;
}

TEST(SlewShaper, MatchesThePlainFormula)
{
    const std::size_t n = 512;
    const std::vector<float> x = noise(n, 1, 1.2f);
    const std::vector<float> slew = noise(n, 2, 4.0f);
    // Drives 0.25, 0.5, 1, 1.5 and 2 give 1, 1, 1, 3 and 4 passes; slews up to 4 in size go past
    // PI, so the clamp is reached.
    const Settings cases[] = {
        {0.25f, 0.0f, 0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 0.5f, 1.0f},
        {1.0f, 0.0f, PI, 1.0f, 0.7f},    {1.0f, 1.0f, 2.0f, 0.1f, 1.0f},
        {1.5f, 0.3f, 0.5f, 1.0f, 1.0f},  {2.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {2.0f, 1.0f, PI, 0.01f, 0.25f},
    };
    for (const bool fused : paths())
    {
        for (const Settings& s : cases)
        {
            SCOPED_TRACE(testing::Message() << "fused " << fused << " drive " << s.drive
                                            << " warmth " << s.warmth << " aura " << s.aura);
            const ConstantControls controls(s, n);
            const std::vector<float> out = shape(x, slew, controls.view(), fused);
            for (std::size_t i = 0; i < n; ++i)
            {
                const float expected =
                    reference(x[i], slew[i], s.drive, s.warmth, s.aura, s.gain, s.mix);
                // The shaper's sine may differ from the library's by two ulps, which the stages
                // carry along a little.
                constexpr float TOLERANCE = 2e-6f;
                // The tolerance grows with the expected value once it exceeds 1 in size.
                ASSERT_NEAR(out[i], expected, TOLERANCE * std::max(1.0f, std::fabs(expected))) << i;
            }
        }
    }
}

// Every slew of pi or more takes the sine at the float pi, which is slightly negative
// (-8.7e-8); with a loud input the bias it gives is carried far enough to be seen.
TEST(SlewShaper, SlewsOfPiOrMoreKeepTheSineSign)
{
    struct Case
    {
        float x;
        float slew;
    };
    // Every slew here is PI or beyond it in size, so every case takes the sine at the float pi;
    // inputs as loud as 50 make the bias large.
    const Case cases[] = {
        {-50.234497f, -64.643944f}, {40.0f, PI}, {40.0f, -PI}, {-8.0f, 5.0f}, {20.0f, -3.2f},
        {-20.0f, 1000.0f},
    };
    const Settings s{0.8f, 0.56f, PI, 1.0f, 1.0f};
    for (const bool fused : paths())
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "fused " << fused << " x " << c.x << " slew " << c.slew);
            const std::vector<float> out =
                shape({c.x}, {c.slew}, ConstantControls(s, 1).view(), fused);
            const float expected = reference(c.x, c.slew, s.drive, s.warmth, s.aura, s.gain, s.mix);
            EXPECT_NEAR(out[0], expected, 2e-6f * std::max(1.0f, std::fabs(expected)));
        }
    }
}

TEST(SlewShaper, PerSampleDriveRunsEachSampleItsOwnStageCount)
{
    // A drive ramp crosses every stage count inside one block; the block's length is not a
    // multiple of the vector width.
    const std::size_t n = 403;
    const std::vector<float> x = noise(n, 4, 1.0f);
    const std::vector<float> slew = noise(n, 5, 0.5f);
    ConstantControls controls(Settings{0.0f, 0.4f, 1.0f, 0.8f, 0.9f}, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Drive runs from 0 at the first sample to 2 at the last, so the pass count steps through
        // every value from 0 to 4.
        controls.drive[i] = 2.0f * static_cast<float>(i) / static_cast<float>(n - 1);
    }
    for (const bool fused : paths())
    {
        SCOPED_TRACE(fused);
        const std::vector<float> out = shape(x, slew, controls.view(), fused);
        for (std::size_t i = 0; i < n; ++i)
        {
            const float expected =
                reference(x[i], slew[i], controls.drive[i], 0.4f, 1.0f, 0.8f, 0.9f);
            ASSERT_NEAR(out[i], expected, 2e-6f * std::max(1.0f, std::fabs(expected))) << i;
        }
    }
}

TEST(SlewShaper, ZeroDriveIsTheInputAtTheOutputGain)
{
    const std::size_t n = 64;
    const std::vector<float> x = noise(n, 6, 1.0f);
    const std::vector<float> slew = noise(n, 7, 1.0f);
    const Settings cases[] = {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                              {0.0f, 1.0f, PI, 0.5f, 1.0f},
                              {0.0f, 0.5f, 1.0f, 0.01f, 0.5f}};
    for (const Settings& s : cases)
    {
        const std::vector<float> out = shape(x, slew, ConstantControls(s, n).view());
        for (std::size_t i = 0; i < n; ++i)
        {
            // Exact equality, so the shaper's zero-drive output must round as this expression
            // does.
            EXPECT_EQ(out[i], (1.0f - s.mix) * x[i] + s.gain * x[i] * s.mix) << i;
        }
    }
}

TEST(SlewShaper, ZeroMixIsTheDryInputWhateverTheDrive)
{
    const std::size_t n = 64;
    const std::vector<float> x = noise(n, 8, 1.0f);
    const std::vector<float> slew = noise(n, 9, 2.0f);
    for (const float drive : {0.0f, 0.3f, 1.0f, 2.0f})
    {
        const Settings s{drive, 0.7f, PI, 0.3f, 0.0f};
        // Mix 0 must return the input bit for bit, whatever the drive, warmth, aura and gain.
        EXPECT_EQ(shape(x, slew, ConstantControls(s, n).view()), x) << drive;
    }
}

TEST(SlewShaper, WarmthMakesTheHalfWavesDiffer)
{
    const std::vector<float> x = {0.1f, 0.4f, 0.8f, 1.0f};
    std::vector<float> negated;
    for (const float v : x)
    {
        negated.push_back(-v);
    }
    // With zero slew the bias is zero, so only warmth can make -x give anything but the exact
    // negation.
    const std::vector<float> no_slew(x.size(), 0.0f);
    for (const float warmth : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(warmth);
        const ConstantControls controls(Settings{1.0f, warmth, 0.0f, 1.0f, 1.0f}, x.size());
        const std::vector<float> up = shape(x, no_slew, controls.view());
        const std::vector<float> down = shape(negated, no_slew, controls.view());
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            if (warmth == 0.0f)
            {
                EXPECT_EQ(down[i], -up[i]) << i;
            }
            else
            {
                EXPECT_GT(std::fabs(down[i] + up[i]), 1e-5f) << i;
            }
        }
    }
}

TEST(SlewShaper, NoSlewMeansNoBias)
{
    const std::size_t n = 32;
    const std::vector<float> x = noise(n, 10, 1.0f);
    // Zero slew gives a zero sine and so no bias, making aura 0 and PI produce identical output.
    const std::vector<float> no_slew(n, 0.0f);
    for (const float drive : {0.5f, 1.0f, 2.0f})
    {
        const std::vector<float> with_aura =
            shape(x, no_slew, ConstantControls(Settings{drive, 0.2f, PI, 1.0f, 1.0f}, n).view());
        const std::vector<float> without_aura =
            shape(x, no_slew, ConstantControls(Settings{drive, 0.2f, 0.0f, 1.0f, 1.0f}, n).view());
        EXPECT_EQ(with_aura, without_aura) << drive;
    }
}

TEST(SlewShaper, NanSlewGivesNanWhenShaping)
{
    const std::vector<float> x = {0.5f};
    // Checks the shaper alone, since std::fmin in reference() would turn a NaN slew into PI.
    const std::vector<float> slew = {std::nanf("")};
    const std::vector<float> out =
        shape(x, slew, ConstantControls(Settings{1.0f, 0.0f, 1.0f, 1.0f, 1.0f}, 1).view());
    EXPECT_TRUE(std::isnan(out[0]));
}

} // namespace

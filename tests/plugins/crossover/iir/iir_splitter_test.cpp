/*
 * Tests the per-sample Linkwitz-Riley IIR splitter. run pushes one StereoSample at a time through
 * split and keeps each sample's band array; magnitude_db turns an impulse response into dB per FFT
 * bin with the library's real FFT. Several tests check the response: two bands sum to the
 * Butterworth all-pass, each half is 6 dB down at its crossover, and five bands sum to a flat
 * magnitude. Others cover state handling: recomputing coefficients keeps filter states, the
 * all-pass rows follow the crossovers above them, clearing and overflow recovery work, sections
 * stay stable above Nyquist, and a main bus without two channels is a fatal error.
 */
#include "crossover/iir/iir_splitter.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using crossover::iir::butterworth_allpass;
using crossover::iir::IirSplitter;
using crossover::iir::MAX_BANDS;
using crossover::iir::StereoBiquad;
using crossover::iir::StereoSample;
using Bands = std::array<StereoSample, MAX_BANDS>;

// Ignores both the message and the location. MainMustHaveTwoChannels installs it and still expects
// a vorn::FatalError to be thrown.
void silent_panic(std::string_view, const std::source_location&) {}

// A braced initializer list evaluates its elements left to right, so each sample draws left then
// right and the sequence is fixed for a seed.
std::vector<StereoSample> stereo_noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<StereoSample> samples(n);
    for (StereoSample& s : samples)
    {
        s = {distribution(random), distribution(random)};
    }
    return samples;
}

// Splits every sample and returns the per-sample band outputs.
std::vector<Bands> run(IirSplitter& splitter, std::size_t num_bands,
                       const std::vector<StereoSample>& input)
{
    std::vector<Bands> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        // Zeroed for every sample, so any band that split leaves alone reads as zero; the two-band
        // test checks this for bands 2 and up.
        Bands bands{};
        splitter.split(num_bands, input[i], bands);
        out[i] = bands;
    }
    return out;
}

// Magnitude in dB of the DFT of `impulse_response` at every bin.
std::vector<double> magnitude_db(const std::vector<float>& impulse_response)
{
    using vorn::util::fft::AlignedVector;
    using vorn::util::fft::Complex;
    // The transform is as long as the response. For 65536 samples at 48 kHz, bin k lies at
    // k·48000/65536 Hz.
    const vorn::util::fft::RealFft fft(impulse_response.size());
    AlignedVector<float> input(impulse_response.begin(), impulse_response.end());
    AlignedVector<Complex> spectrum(fft.bin_count());
    fft.forward(input, spectrum);
    std::vector<double> db;
    for (const Complex& bin : spectrum)
    {
        // Magnitude in dB; a bin of exactly zero gives minus infinity.
        db.push_back(20.0 * std::log10(std::abs(std::complex<double>(bin))));
    }
    return db;
}

// For each case, the test checks that low band plus high band equals a single Butterworth all-pass
// at the crossover.
TEST(IirSplitter, TwoBandsSumToTheAllPassAtTheCrossover)
{
    const struct
    {
        float frequency;
        float sample_rate;
    } cases[] = {{200.0f, 48000.0f}, {1500.0f, 44100.0f}, {12000.0f, 96000.0f}};
    const std::vector<StereoSample> input = stereo_noise(4000, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        IirSplitter splitter;
        // With two bands only the first crossover is checked against the all-pass; the other three
        // values just fill the array.
        splitter.compute_coefficients(2, {c.frequency, 1000.0f, 5000.0f, 10000.0f}, c.sample_rate);
        const std::vector<Bands> bands = run(splitter, 2, input);
        // The reference all-pass gets the same samples in the same order, so its state advances in
        // step with the splitter's.
        StereoBiquad allpass;
        allpass.set_coefficients(butterworth_allpass(c.frequency, c.sample_rate));
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            const StereoSample expected = allpass.process(input[i]);
            for (std::size_t lane = 0; lane < 2; ++lane)
            {
                // Two float filter paths against one: rounding only, which grows as the poles
                // near 1 for crossovers low against the rate.
                constexpr float TOLERANCE = 1e-4f;
                ASSERT_NEAR(bands[i][0][lane] + bands[i][1][lane], expected[lane], TOLERANCE) << i;
            }
            // Bands above the two in use must stay exactly zero on every sample.
            for (std::size_t band = 2; band < MAX_BANDS; ++band)
            {
                ASSERT_EQ(bands[i][band], (StereoSample{0.0f, 0.0f}));
            }
        }
    }
}

TEST(IirSplitter, BandsAreLinkwitzRileyHalvesAtTheCrossover)
{
    // 1500 Hz falls on bin 2048 of a 65536-point transform at 48 kHz.
    const std::size_t length = 65536;
    const std::size_t crossover_bin = 2048;
    IirSplitter splitter;
    splitter.compute_coefficients(2, {1500.0f, 0.0f, 0.0f, 0.0f}, 48000.0f);
    std::vector<StereoSample> impulse(length, StereoSample{0.0f, 0.0f});
    // The unit impulse goes into both lanes; only the right lane is measured below.
    impulse[0] = {1.0f, 1.0f};
    const std::vector<Bands> bands = run(splitter, 2, impulse);
    for (std::size_t band = 0; band < 2; ++band)
    {
        std::vector<float> response;
        for (const Bands& b : bands)
        {
            response.push_back(b[band][1]);
        }
        const std::vector<double> db = magnitude_db(response);
        // Each Linkwitz-Riley half is 6.02 dB down at its crossover.
        EXPECT_NEAR(db[crossover_bin], -6.0206, 0.01) << band;
    }
}

// With impulse input, the five band outputs are summed per sample, and that sum's spectrum must be
// within 0.01 dB of 0 dB at every bin.
TEST(IirSplitter, FiveBandsSumToAFlatMagnitude)
{
    const std::size_t length = 65536;
    // Single-precision coefficients lose the low crossover's DC gain to rounding once it sits
    // much below a thousandth of the rate, so the table stays above that.
    const struct
    {
        float sample_rate;
        std::array<float, 4> frequencies;
    } cases[] = {
        {48000.0f, {200.0f, 1000.0f, 5000.0f, 10000.0f}},
        {44100.0f, {80.0f, 400.0f, 2500.0f, 15000.0f}},
        {96000.0f, {250.0f, 3000.0f, 6000.0f, 20000.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sample_rate);
        IirSplitter splitter;
        splitter.compute_coefficients(5, c.frequencies, c.sample_rate);
        std::vector<StereoSample> impulse(length, StereoSample{0.0f, 0.0f});
        impulse[0] = {1.0f, 1.0f};
        const std::vector<Bands> bands = run(splitter, 5, impulse);
        for (std::size_t lane = 0; lane < 2; ++lane)
        {
            std::vector<float> sum;
            for (const Bands& b : bands)
            {
                // The summed impulse response of all five bands, one lane at a time.
                sum.push_back(b[0][lane] + b[1][lane] + b[2][lane] + b[3][lane] + b[4][lane]);
            }
            const std::vector<double> db = magnitude_db(sum);
            for (std::size_t bin = 0; bin < db.size(); ++bin)
            {
                constexpr double FLATNESS_DB = 0.01;
                ASSERT_NEAR(db[bin], 0.0, FLATNESS_DB) << "bin " << bin << " lane " << lane;
            }
        }
    }
}

TEST(IirSplitter, RedesignKeepsTheFilterStates)
{
    const std::vector<StereoSample> input = stereo_noise(500, 2);
    IirSplitter splitter;
    IirSplitter untouched;
    const std::array<float, 4> frequencies = {300.0f, 1200.0f, 4000.0f, 9000.0f};
    splitter.compute_coefficients(5, frequencies, 48000.0f);
    untouched.compute_coefficients(5, frequencies, 48000.0f);
    // Both splitters get the same history, so they hold equal states before the redesign.
    run(splitter, 5, input);
    run(untouched, 5, input);

    // Same coefficients again: the stream goes on as if nothing happened.
    splitter.compute_coefficients(5, frequencies, 48000.0f);
    const std::vector<StereoSample> more = stereo_noise(200, 3);
    const std::vector<Bands> a = run(splitter, 5, more);
    const std::vector<Bands> b = run(untouched, 5, more);
    for (std::size_t i = 0; i < more.size(); ++i)
    {
        // Exact equality: recomputing the same coefficients must not disturb a single sample.
        ASSERT_EQ(a[i], b[i]) << i;
    }

    // New frequencies: coefficients change, states do not.
    const auto before = splitter.stages();
    const auto allpasses_before = splitter.allpasses();
    splitter.compute_coefficients(5, {500.0f, 2000.0f, 6000.0f, 12000.0f}, 48000.0f);
    for (std::size_t stage = 0; stage < 4; ++stage)
    {
        SCOPED_TRACE(stage);
        // A few state fields per stage stand for the rest; b0 must change because the crossover
        // moved.
        EXPECT_EQ(splitter.stages()[stage].lp1.s1, before[stage].lp1.s1);
        EXPECT_EQ(splitter.stages()[stage].lp2.s2, before[stage].lp2.s2);
        EXPECT_EQ(splitter.stages()[stage].hp1.s2, before[stage].hp1.s2);
        EXPECT_EQ(splitter.stages()[stage].hp2.s1, before[stage].hp2.s1);
        EXPECT_NE(splitter.stages()[stage].lp1.b0, before[stage].lp1.b0);
    }
    // Row 0, entry 2 follows crossover frequencies[0 + 1 + 2], which moves from 9000 to 12000 Hz.
    // Its state stays the same while a1 changes.
    EXPECT_EQ(splitter.allpasses()[0][2].s1, allpasses_before[0][2].s1);
    EXPECT_NE(splitter.allpasses()[0][2].a1, allpasses_before[0][2].a1);
}

TEST(IirSplitter, AllPassesFollowTheCrossoversAbove)
{
    const std::array<float, 4> frequencies = {100.0f, 700.0f, 3000.0f, 11000.0f};
    IirSplitter splitter;
    splitter.compute_coefficients(5, frequencies, 48000.0f);
    for (std::size_t stage = 0; stage < 3; ++stage)
    {
        // Row stage holds one all-pass for each crossover above it: row 0 has those for 700, 3000
        // and 11000 Hz, row 1 those for 3000 and 11000 Hz, and row 2 only 11000 Hz.
        for (std::size_t k = 0; stage + k < 3; ++k)
        {
            const auto expected = butterworth_allpass(frequencies[stage + 1 + k], 48000.0f);
            // Exact float match on lane 0 of a1 and lane 1 of b0, so the two lanes are also shown
            // to carry the same coefficients.
            EXPECT_EQ(splitter.allpasses()[stage][k].a1[0], expected.a1) << stage << k;
            EXPECT_EQ(splitter.allpasses()[stage][k].b0[1], expected.b0) << stage << k;
        }
    }
    // The splitter reports the band count from its last compute_coefficients call.
    EXPECT_EQ(splitter.num_bands(), 5u);
}

TEST(IirSplitter, ClearedStateAndSilenceGiveSilence)
{
    for (std::size_t num_bands = 2; num_bands <= MAX_BANDS; ++num_bands)
    {
        SCOPED_TRACE(num_bands);
        IirSplitter splitter;
        splitter.compute_coefficients(num_bands, {150.0f, 900.0f, 4000.0f, 12000.0f}, 44100.0f);
        // Noise first, so that there is state for clear_state to wipe.
        run(splitter, num_bands, stereo_noise(300, 4));
        splitter.clear_state();
        for (const Bands& bands :
             run(splitter, num_bands, std::vector<StereoSample>(300, StereoSample{0.0f, 0.0f})))
        {
            for (const StereoSample& band : bands)
            {
                ASSERT_EQ(band, (StereoSample{0.0f, 0.0f}));
            }
        }
    }
}

// A NaN or infinite input sample reaches the bands of its own sample; after it the states start
// again from zero, so the splitter plays what a cleared one plays for the rest of the input, bit
// for bit.
TEST(IirSplitter, BadSampleLeavesNoStateBehind)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr std::size_t bad_at = 200;
    struct Case
    {
        const char* name;
        std::size_t num_bands;
        StereoSample bad;
    };
    const Case cases[] = {
        {"NaN on the left, two bands", 2, {nan, 0.1f}},
        {"NaN on the right, five bands", 5, {0.1f, nan}},
        {"infinity, three bands", 3, {inf, 0.1f}},
        {"negative infinity, four bands", 4, {0.1f, -inf}},
        {"both lanes, five bands", 5, {inf, nan}},
    };
    const std::array<float, 4> frequencies = {150.0f, 900.0f, 4000.0f, 12000.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<StereoSample> input = stereo_noise(600, 5);
        // One bad sample at index 200 in otherwise finite noise.
        input[bad_at] = c.bad;
        IirSplitter splitter;
        splitter.compute_coefficients(c.num_bands, frequencies, 48000.0f);
        const std::vector<Bands> out = run(splitter, c.num_bands, input);
        // Adding both lanes of band 0 makes the check fail if either lane is finite by accident
        // only on one side.
        EXPECT_FALSE(std::isfinite(out[bad_at][0][0] + out[bad_at][0][1]));

        IirSplitter cleared;
        cleared.compute_coefficients(c.num_bands, frequencies, 48000.0f);
        // A fresh splitter starts at the sample after the bad one, with zero states.
        const std::vector<Bands> rest =
            run(cleared, c.num_bands, {input.begin() + bad_at + 1, input.end()});
        for (std::size_t i = 0; i < rest.size(); ++i)
        {
            // All 399 samples after the bad one must match the fresh splitter bit for bit.
            ASSERT_EQ(out[bad_at + 1 + i], rest[i]) << i;
        }
    }
}

// Finite input near the largest float overflows the sections; the check that runs once per block
// clears states that are not finite and leaves finite ones alone.
TEST(IirSplitter, StatesThatOverflowedAreClearedOnRequest)
{
    const std::array<float, 4> frequencies = {150.0f, 900.0f, 4000.0f, 12000.0f};
    // Collects s1 and s2 of both lanes from the four sections of every stage and from every
    // all-pass, in a fixed order, so two snapshots can be compared element by element.
    const auto all_states = [](const IirSplitter& splitter)
    {
        std::vector<float> states;
        for (const auto& stage : splitter.stages())
        {
            for (const StereoBiquad* section : {&stage.lp1, &stage.lp2, &stage.hp1, &stage.hp2})
            {
                states.insert(states.end(),
                              {section->s1[0], section->s1[1], section->s2[0], section->s2[1]});
            }
        }
        for (const auto& row : splitter.allpasses())
        {
            for (const StereoBiquad& allpass : row)
            {
                states.insert(states.end(),
                              {allpass.s1[0], allpass.s1[1], allpass.s2[0], allpass.s2[1]});
            }
        }
        return states;
    };

    IirSplitter splitter;
    splitter.compute_coefficients(5, frequencies, 48000.0f);
    run(splitter, 5, stereo_noise(100, 6));
    const std::vector<float> finite = all_states(splitter);
    splitter.clear_state_unless_finite();
    // With every state finite, the call must change nothing.
    EXPECT_EQ(all_states(splitter), finite);

    const float huge = std::numeric_limits<float>::max();
    // Three samples at plus or minus the largest float drive the sections into overflow.
    run(splitter, 5, {{huge, -huge}, {-huge, huge}, {huge, huge}});
    const std::vector<float> overflowed = all_states(splitter);
    // At least one state must have gone non-finite, or the clearing below would prove nothing.
    ASSERT_FALSE(std::all_of(overflowed.begin(), overflowed.end(),
                             [](float s) { return std::isfinite(s); }));
    splitter.clear_state_unless_finite();
    // Every collected state, not only the non-finite ones, must read zero afterwards.
    EXPECT_EQ(all_states(splitter), std::vector<float>(overflowed.size(), 0.0f));
}

TEST(IirSplitter, CrossoversAboveNyquistStillGiveStableSections)
{
    struct Case
    {
        float frequency;
        float sample_rate;
    };
    // The cases are 20 kHz above the 11025 Hz Nyquist limit, 20 kHz above the whole 8 kHz rate,
    // and a crossover exactly at Nyquist.
    const Case cases[] = {{20000.0f, 22050.0f}, {20000.0f, 8000.0f}, {11025.0f, 22050.0f}};
    for (const auto& c : cases)
    {
        const crossover::iir::BiquadCoefficients sections[] = {
            crossover::iir::butterworth_lowpass(c.frequency, c.sample_rate),
            crossover::iir::butterworth_highpass(c.frequency, c.sample_rate),
            butterworth_allpass(c.frequency, c.sample_rate)};
        for (const auto& s : sections)
        {
            // Both poles inside the unit circle: the stability triangle of a second-order section.
            EXPECT_LT(std::abs(s.a2), 1.0f) << c.frequency << " Hz at " << c.sample_rate;
            EXPECT_LT(std::abs(s.a1), 1.0f + s.a2) << c.frequency << " Hz at " << c.sample_rate;
        }
    }
}

TEST(IirSplitter, MainMustHaveTwoChannels)
{
    // Installs the silent hook so the expected failures do not print.
    vorn::set_panic_hook(&silent_panic);
    IirSplitter splitter;
    Bands bands{};
    // One channel and three channels: both miss the required two.
    for (const std::vector<float>& main :
         {std::vector<float>{0.5f}, std::vector<float>{0.1f, 0.2f, 0.3f}})
    {
        try
        {
            splitter.split(2, main, bands);
            // Reached only if split returned instead of throwing.
            ADD_FAILURE() << "no fatal error";
        }
        catch (const vorn::FatalError& error)
        {
            EXPECT_STREQ(error.what(), "assertion failed: main_io.len() == 2");
        }
    }
    // Clears the hook so the silent one does not outlive this test.
    vorn::set_panic_hook(nullptr);
}

} // namespace

/*
 * Tests the pitch-shift processor by pushing stereo test signals through it in host-sized blocks
 * at a constant pitch and comparing the output with the input. Each processor is first given its
 * transform plans and then a window size, and the block settings passed to process must name that
 * same window order, or processing raises a fatal error. The checks cover the delay and gain at
 * zero pitch, the frequency a sine lands on after whole-octave shifts, the silent restart and new
 * latency after a window change, the absence of allocations across every window and overlap, and
 * the fatal cases.
 */
#include "pitch_shift_processor.hpp"

#include "allocation_counter.hpp"
#include "signal_helpers.hpp"

#include "util/stft/hann_window.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using glossomber::PitchShiftMode;
using glossomber::PitchShiftProcessor;
using glossomber_test::StereoAudio;
using glossomber_test::StereoBlock;

// Before the first input sample reaches the output, frames that hold only its first samples
// still spread single-precision round-off of about 1e-12 over the whole frame.
constexpr float TRANSFORM_NOISE = 1e-6F;

// Runs `audio` through `processor` in host blocks of `block` samples at a constant pitch.
void run(PitchShiftProcessor& processor, StereoAudio& audio, std::size_t block,
         const PitchShiftProcessor::BlockSettings& settings, float pitch)
{
    // Steps by whole host blocks; when the length is not a multiple the last block is shorter,
    // e.g. 756 samples in blocks of 64 end with a block of 52.
    for (std::size_t start = 0; start < audio.left.size(); start += block)
    {
        const StereoBlock view(audio, start, std::min(block, audio.left.size() - start));
        // The pitch callback ignores the sample index it is given, so every sample of every block
        // gets the same shift.
        processor.process(view, settings, [pitch](std::size_t) { return pitch; });
    }
}

PitchShiftProcessor configured(std::size_t window_order)
{
    PitchShiftProcessor processor;
    // Plans come before the window; a processor that never had build_plans called fails on
    // process, as the last test checks.
    processor.build_plans();
    // The window is 2^window_order samples, e.g. order 10 gives 1024, and the settings later
    // passed to process must carry the same order.
    processor.update_window(std::size_t{1} << window_order);
    return processor;
}

// The largest deviation from 1 of the overlap-added squared windows, scaled by 1 / (0.375 O) as
// the processor does: the symmetric Hann window's squares only sum to a constant in the limit.
float window_sum_ripple(std::size_t window, std::size_t overlap)
{
    std::vector<float> hann(window);
    vorn::util::stft::fill_hann_window(hann, window);
    // With a 64-sample window and overlap 4 the hop is 16, so each output sample lies under four
    // frames.
    const std::size_t hop = window / overlap;
    float worst = 0.0F;
    // Each offset within a hop meets its own set of frame positions, so the ripple is the worst
    // over all of them.
    for (std::size_t t = 0; t < hop; ++t)
    {
        float sum = 0.0F;
        for (std::size_t j = t; j < window; j += hop)
        {
            sum += hann[j] * hann[j];
        }
        // The mean of a squared Hann window is 3/8, so O overlapped frames sum to about 0.375 O;
        // dividing by that makes a perfect sum read as 1.
        worst = std::max(worst, std::abs(sum / (0.375F * static_cast<float>(overlap)) - 1.0F));
    }
    return worst;
}

TEST(PitchShiftProcessor, ZeroPitchGivesThreeTimesTheInputDelayedByTheWindow)
{
    struct Case
    {
        std::size_t window_order;
        std::size_t overlap_order;
        float sample_rate;
        std::size_t host_block;
    };
    // At these rates the bin positions of pitch 0 come out as whole numbers in single precision,
    // so every bin keeps its value.
    const Case cases[] = {{6, 2, 48000.0F, 64},    {6, 5, 96000.0F, 17},   {9, 3, 48000.0F, 256},
                          {10, 3, 32000.0F, 1000}, {12, 2, 48000.0F, 512}, {12, 5, 192000.0F, 333}};
    for (const PitchShiftMode mode :
         {PitchShiftMode::InterpolatedRectangular, PitchShiftMode::InterpolatedPolar})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "mode " << static_cast<int>(mode) << " order " << c.window_order
                         << " overlap order " << c.overlap_order << " rate " << c.sample_rate);
            const std::size_t window = std::size_t{1} << c.window_order;
            // Order 6 with overlap order 2 gives a 64-sample window and 4 frames per window.
            const std::size_t overlap = std::size_t{1} << c.overlap_order;
            PitchShiftProcessor processor = configured(c.window_order);
            // The reported latency is the window length itself, before any audio has passed.
            EXPECT_EQ(processor.latency(), window);

            // Four windows plus 500 samples, e.g. 756 for a 64-sample window, leave two windows
            // and 500 samples past the fully overlapped start to check.
            const std::size_t total = 4 * window + 500;
            StereoAudio audio(total);
            for (std::size_t i = 0; i < total; ++i)
            {
                audio.left[i] = 0.4F * std::sin(0.05F * static_cast<float>(i)) +
                                0.2F * std::sin(0.71F * static_cast<float>(i));
                // A fixed integer pattern scaled into [-0.25, 0.25], so the two channels carry
                // unrelated signals.
                audio.right[i] = ((i * 7919) % 101) / 200.0F - 0.25F;
            }
            // A copy is kept because processing overwrites audio in place.
            const StereoAudio input = audio;
            run(processor, audio, c.host_block,
                {c.window_order, c.overlap_order, c.sample_rate, mode}, 0.0F);

            // Window-sum ripple times the signal's peak, plus single-precision transform noise.
            const float tolerance =
                3.0F * 0.6F * window_sum_ripple(window, overlap) + TRANSFORM_NOISE * 100.0F;
            for (std::size_t t = 0; t < window; ++t)
            {
                // During the first window none of the input has come through yet, so only
                // transform noise may appear.
                ASSERT_NEAR(audio.left[t], 0.0F, TRANSFORM_NOISE) << "sample " << t;
            }
            // Past the first window the frames are fully overlapped.
            for (std::size_t t = 2 * window; t < total; ++t)
            {
                // Zero pitch leaves every bin in place, so the output is the input one window late
                // at a gain of 3, within 1.8 times the ripple plus 1e-4.
                ASSERT_NEAR(audio.left[t], 3.0F * input.left[t - window], tolerance)
                    << "sample " << t;
                ASSERT_NEAR(audio.right[t], 3.0F * input.right[t - window], tolerance)
                    << "sample " << t;
            }
        }
    }
}

TEST(PitchShiftProcessor, PitchMovesASineByOctaves)
{
    struct Case
    {
        float pitch_octaves;
        float sample_rate;
        PitchShiftMode mode;
        float expected_hz;
    };
    const Case cases[] = {
        {-1.0F, 44100.0F, PitchShiftMode::InterpolatedRectangular, 500.0F},
        {-1.0F, 48000.0F, PitchShiftMode::InterpolatedPolar, 500.0F},
        {1.0F, 48000.0F, PitchShiftMode::InterpolatedRectangular, 2000.0F},
        {1.0F, 44100.0F, PitchShiftMode::InterpolatedPolar, 2000.0F},
        {-2.0F, 48000.0F, PitchShiftMode::InterpolatedRectangular, 250.0F},
    };
    constexpr std::size_t window_order = 12;
    // 8192 analysed samples give a finer grid, 48000 / 8192 ≈ 5.9 Hz, than the 4096-sample
    // processing window.
    constexpr std::size_t analysis = 8192;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch_octaves << " rate " << c.sample_rate
                                        << " mode " << static_cast<int>(c.mode));
        PitchShiftProcessor processor = configured(window_order);
        // A lead-in of three windows, 12288 samples, passes the 4096-sample latency and the
        // start-up frames before the analysed stretch.
        StereoAudio audio =
            glossomber_test::stereo_sine(1000.0F, c.sample_rate, 3 * 4096 + analysis);
        // Overlap order 3 means 8 frames per window; blocks of 480 do not divide the window, so
        // frames straddle host blocks.
        run(processor, audio, 480, {window_order, 3, c.sample_rate, c.mode}, c.pitch_octaves);

        const std::span<const float> steady =
            std::span<const float>(audio.left).subspan(3 * 4096, analysis);
        const float peak = glossomber_test::peak_frequency(steady, c.sample_rate);
        // A bin of the 4096-point window spans about 11.7 Hz at 48 kHz; the remapping rounds
        // source positions to whole bins, so allow a few bins.
        const float bin_hz = c.sample_rate / 4096.0F;
        // The expected value is 1000 Hz times 2^pitch, e.g. -2 octaves gives 250 Hz; at 48 kHz the
        // tolerance is 3 × 11.72 ≈ 35 Hz.
        EXPECT_NEAR(peak, c.expected_hz, 3.0F * bin_hz);
        const float right_peak = glossomber_test::peak_frequency(
            std::span<const float>(audio.right).subspan(3 * 4096, analysis), c.sample_rate);
        // The right channel, at half the left's amplitude, must land on the same frequency.
        EXPECT_NEAR(right_peak, c.expected_hz, 3.0F * bin_hz);
    }
}

TEST(PitchShiftProcessor, UpdateWindowRestartsWithSilenceAndReportsTheNewLatency)
{
    PitchShiftProcessor processor = configured(10);
    StereoAudio noise = glossomber_test::stereo_sine(700.0F, 48000.0F, 3000);
    run(processor, noise, 256, {10, 3, 48000.0F, PitchShiftMode::InterpolatedRectangular}, 0.0F);

    // The window changes after audio has already passed through the 1024-sample window.
    processor.update_window(2048);
    EXPECT_EQ(processor.latency(), 2048U);
    EXPECT_EQ(processor.window_size(), 2048U);
    StereoAudio audio = glossomber_test::stereo_sine(700.0F, 48000.0F, 3000);
    // The settings now carry order 11 to match the 2048-sample window; the old order would make
    // process fail.
    run(processor, audio, 256, {11, 3, 48000.0F, PitchShiftMode::InterpolatedRectangular}, 0.0F);
    // Nothing of the earlier run leaks through: the first 2048 samples hold only transform noise.
    EXPECT_TRUE(std::all_of(audio.left.begin(), audio.left.begin() + 2048,
                            [](float x) { return std::abs(x) < TRANSFORM_NOISE; }));
    // A 0.5 sine at the zero-pitch gain of 3 peaks near 1.5, so exceeding 1 shows the input does
    // come through after the new latency.
    EXPECT_GT(*std::max_element(audio.left.begin() + 2048, audio.left.end()), 1.0F);
}

TEST(PitchShiftProcessor, ProcessesWithoutAllocatingAtEverySizeAndOverlap)
{
    PitchShiftProcessor processor;
    processor.build_plans();
    processor.update_window(1024);
    StereoAudio audio = glossomber_test::stereo_sine(440.0F, 48000.0F, 70000);

    // Counting starts only after the plans, the first window and the test audio exist, so their
    // allocations fall outside the count.
    const glossomber_test::CountAllocations allocations;
    for (std::size_t order = 6; order <= 15; ++order)
    {
        for (std::size_t overlap_order = 2; overlap_order <= 5; ++overlap_order)
        {
            // The window changes inside the counted span, so switching to any size up to 2^15 must
            // not allocate either.
            processor.update_window(std::size_t{1} << order);
            // One window plus 700 samples, at most 33468 for a 32768-sample window, stays inside
            // the 70000 samples of audio.
            const std::size_t length = (std::size_t{1} << order) + 700;
            for (std::size_t start = 0; start < length; start += 512)
            {
                const StereoBlock view(audio, start, std::min<std::size_t>(512, length - start));
                processor.process(
                    view, {order, overlap_order, 48000.0F, PitchShiftMode::InterpolatedPolar},
                    [](std::size_t) { return 0.5F; });
            }
        }
    }
    EXPECT_EQ(allocations.count(), 0U);
}

TEST(PitchShiftProcessor, ProcessingWithoutPlansOrWithAStaleWindowIsFatal)
{
    // Never given plans or a window, so even default settings must be rejected.
    PitchShiftProcessor unplanned;
    StereoAudio audio(64);
    const StereoBlock view(audio, 0, 64);
    const auto pitch = [](std::size_t) { return 0.0F; };
    EXPECT_THROW(unplanned.process(view, {}, pitch), vorn::FatalError);

    PitchShiftProcessor processor = configured(10);
    // Order 11 against a processor set up for order 10 names a stale window and raises the fatal
    // error.
    EXPECT_THROW(
        processor.process(view, {11, 3, 48000.0F, PitchShiftMode::InterpolatedPolar}, pitch),
        vorn::FatalError);
    EXPECT_NO_THROW(
        processor.process(view, {10, 3, 48000.0F, PitchShiftMode::InterpolatedPolar}, pitch));
}

} // namespace

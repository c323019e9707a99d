#pragma once

// The cases that the CLAP and the VST3 host tests share to show that Velthorine's output does not
// depend on where a host cuts its blocks, nor on parameter points that repeat a value: a short
// stereo signal, settings with automation, the cut patterns and the comparison of two runs (whose
// tolerance the plug-in's own tests use too).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velthorine::block_cuts
{

constexpr double CUT_SAMPLE_RATE = 48000.0;
// Two blocks of the reference length: long enough for the 10 and 20 ms ramps that the settings
// start at the first sample to run across many blocks of every pattern, and to settle.
constexpr std::uint32_t CUT_FRAMES = 1024;
// Whole 32-sample chunks: the cut whose output does not move.
constexpr std::uint32_t REFERENCE_BLOCK = 512;
// The shaper chooses per oversampled block between a sine with and one without argument reduction,
// which on processors without AVX2 and fused multiply-add may differ in the last bits next to
// +-pi/2, and up to four stages carry that on; a cut that reached the slew filters' history would
// move the output by tenths.
constexpr float CUT_TOLERANCE = 1e-4f;

// A parameter change as the host sends it, timed from the start of the signal; `normalized` on
// the VST3 scale (the CLAP value of the float parameters, the oversampling's times 4).
struct TimedPoint
{
    std::uint32_t time;
    const char* id;
    double normalized;
};

struct CutSettings
{
    const char* name;
    // Sorted by time.
    std::vector<TimedPoint> points;
};

// Aura and drive above 0 at every oversampling factor, with ramps started at the first sample and
// automation later on, which splits the blocks at its samples.
inline std::vector<CutSettings> cut_settings()
{
    return {
        {"2x, drive and aura, automated",
         {{0, "drive", 0.5},
          {0, "aura", 0.6},
          {0, "warmth", 0.3},
          {700, "drive", 0.8},
          {900, "aura", 1.0}}},
        {"16x, full aura, mix automated",
         {{0, "oversampling_factor", 1.0},
          {0, "drive", 0.9},
          {0, "aura", 1.0},
          {0, "warmth", 0.5},
          {0, "dry_wet_ratio", 0.9},
          {600, "dry_wet_ratio", 0.6}}},
        {"4x, gain and mix",
         {{0, "oversampling_factor", 0.5},
          {0, "drive", 0.4},
          {0, "aura", 0.8},
          {0, "output_gain", 0.6},
          {0, "dry_wet_ratio", 0.5},
          {800, "output_gain", 0.9}}},
        {"8x, drive falls",
         {{0, "oversampling_factor", 0.75},
          {0, "drive", 0.75},
          {0, "aura", 0.4},
          {850, "drive", 0.2}}},
        {"1x", {{0, "oversampling_factor", 0.0}, {0, "drive", 1.0}, {0, "aura", 1.0}}},
    };
}

struct CutPattern
{
    const char* name;
    // Block lengths, repeated until the signal ends.
    std::vector<std::uint32_t> blocks;
};

inline std::vector<CutPattern> cut_patterns()
{
    return {
        {"1", {1}},
        {"7", {7}},
        {"31", {31}},
        {"300", {300}},
        {"441", {441}},
        {"1024", {1024}},
        {"mixed", {64, 5, 300, 1, 33, 129, 17, 480, 2, 96}},
    };
}

// Settings, and later points that repeat a value the parameter already has, some while its ramp
// still runs: they split the block and must change nothing.
struct RepeatedPoints
{
    const char* name;
    std::vector<TimedPoint> settings;
    std::vector<TimedPoint> repeats;
};

inline std::vector<RepeatedPoints> repeated_points()
{
    const std::vector<TimedPoint> settings = {{0, "oversampling_factor", 0.5},
                                              {0, "drive", 0.6},
                                              {0, "aura", 0.9},
                                              {0, "output_gain", 0.7},
                                              {0, "dry_wet_ratio", 0.8}};
    return {
        {"mix", settings, {{200, "dry_wet_ratio", 0.8}, {333, "dry_wet_ratio", 0.8}}},
        {"output gain", settings, {{150, "output_gain", 0.7}, {777, "output_gain", 0.7}}},
        {"drive, ramping and settled", settings, {{100, "drive", 0.6}, {1000, "drive", 0.6}}},
        {"all at one sample",
         settings,
         {{45, "drive", 0.6}, {45, "output_gain", 0.7}, {45, "dry_wet_ratio", 0.8}}},
    };
}

// The two points lists merged in time order (the first list's point first at equal times).
inline std::vector<TimedPoint> merged(const std::vector<TimedPoint>& first,
                                      const std::vector<TimedPoint>& second)
{
    std::vector<TimedPoint> all = first;
    for (const TimedPoint& point : second)
    {
        auto at = all.begin();
        while (at != all.end() && at->time <= point.time)
        {
            ++at;
        }
        all.insert(at, point);
    }
    return all;
}

// A signal with fast and slow moves, so that the slew biases the stages strongly.
inline std::vector<std::vector<float>> cut_signal()
{
    std::vector<std::vector<float>> channels(2, std::vector<float>(CUT_FRAMES));
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        for (std::size_t i = 0; i < CUT_FRAMES; ++i)
        {
            const auto t = static_cast<float>(i + 37 * c);
            channels[c][i] = 0.6f * std::sin(0.021f * t) + 0.3f * std::sin(0.9f * t + 1.0f);
        }
    }
    return channels;
}

// Fails with the first sample of each channel that differs by more than CUT_TOLERANCE.
inline void expect_same_output(const std::vector<std::vector<float>>& actual,
                               const std::vector<std::vector<float>>& expected,
                               const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t c = 0; c < actual.size(); ++c)
    {
        ASSERT_EQ(actual[c].size(), expected[c].size()) << what;
        for (std::size_t i = 0; i < actual[c].size(); ++i)
        {
            if (!(std::fabs(actual[c][i] - expected[c][i]) <= CUT_TOLERANCE))
            {
                ADD_FAILURE() << what << ": channel " << c << " sample " << i << " is "
                              << actual[c][i] << ", " << expected[c][i] << " expected";
                break;
            }
        }
    }
}

// Every settings row cut in every pattern against the same row in blocks of REFERENCE_BLOCK.
// `run(input, points, block lengths)` runs the signal through a fresh instance and answers its
// output.
template <typename Run>
void expect_cuts_do_not_show(Run&& run)
{
    const auto input = cut_signal();
    for (const CutSettings& settings : cut_settings())
    {
        const auto expected = run(input, settings.points, {REFERENCE_BLOCK});
        for (const CutPattern& pattern : cut_patterns())
        {
            expect_same_output(run(input, settings.points, pattern.blocks), expected,
                               std::string(settings.name) + ", blocks of " + pattern.name);
        }
    }
}

// Every row with its repeated points against the row without them, both in blocks of
// REFERENCE_BLOCK; `run` as above.
template <typename Run>
void expect_repeats_change_nothing(Run&& run)
{
    const auto input = cut_signal();
    for (const RepeatedPoints& row : repeated_points())
    {
        expect_same_output(run(input, merged(row.settings, row.repeats), {REFERENCE_BLOCK}),
                           run(input, row.settings, {REFERENCE_BLOCK}), row.name);
    }
}

} // namespace velthorine::block_cuts

/*
 * Tests the dry/wet delay mixer by streaming distinct dry and wet test signals through store_dry
 * and blend_dry one block at a time. run_stream fills each block with dry samples, stores them,
 * overwrites the same storage with wet samples and lets blend_dry mix the delayed dry signal into
 * it. The results are compared against delayed_dry and wet_sample. The stream cases vary the line
 * length, latency and block sizes so that writes and reads cross the end of the line. Further
 * tests cover the rounding of the line length, reset, empty buffers, the largest case that fits,
 * and the fatal errors for misfitting buffers.
 */
#include "dry_wet_mixer/dry_wet_delay_mixer.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using quorvantilla::DryWetDelayMixer;

// A test signal that differs at every sample and channel, so misplaced samples show.
float dry_sample(std::size_t channel, std::size_t position)
{
    // Channel 0 rises by 1 per sample and channel 1 falls by 0.5, so the two channels never share
    // a value. The 0.25 offset keeps every value nonzero: position 0 gives 1.25 and -0.25. A dry
    // sample therefore never equals the 0.0 that is read before the latency has passed.
    return static_cast<float>(position + 1) * (channel == 0 ? 1.0f : -0.5f) + 0.25f;
}

float wet_sample(std::size_t channel, std::size_t position)
{
    // Wet values start at 1000, far above any dry value these short streams reach, so any output
    // that mixes the two signals in the wrong place shows.
    return 1000.0f + static_cast<float>(position) * 0.125f + static_cast<float>(channel);
}

// Runs a stream through store_dry / blend_dry in blocks of the given sizes; the wet signal stands
// in for the processed one. Returns the output per channel.
std::vector<std::vector<float>> run_stream(DryWetDelayMixer& mixer, std::size_t channels,
                                           const std::vector<std::size_t>& block_sizes, float ratio,
                                           bool equal_power, std::size_t latency)
{
    std::vector<std::vector<float>> output(channels);
    std::size_t position = 0;
    for (const std::size_t block : block_sizes)
    {
        // The storage is fresh for each block, and each span in slices covers one channel's
        // vector. The blended result is read back from storage, so the test relies on the buffer
        // referring to storage through those spans.
        std::vector<std::vector<float>> storage(channels, std::vector<float>(block));
        std::vector<std::span<float>> slices;
        for (std::size_t c = 0; c < channels; ++c)
        {
            for (std::size_t i = 0; i < block; ++i)
            {
                storage[c][i] = dry_sample(c, position + i);
            }
            slices.emplace_back(storage[c]);
        }
        const vorn::ChannelBuffer buffer(slices, block);
        // The dry block must be stored before the wet samples overwrite the same storage.
        // Otherwise the delay line would capture the wet signal.
        mixer.store_dry(buffer);
        for (std::size_t c = 0; c < channels; ++c)
        {
            for (std::size_t i = 0; i < block; ++i)
            {
                storage[c][i] = wet_sample(c, position + i);
            }
        }
        // Mixes the wet samples now in storage with the dry signal from latency samples back,
        // writing the result into storage.
        mixer.blend_dry(buffer, ratio, equal_power, latency);
        for (std::size_t c = 0; c < channels; ++c)
        {
            output[c].insert(output[c].end(), storage[c].begin(), storage[c].end());
        }
        // Carrying the position across blocks keeps the signal continuous, so every split of the
        // same stream must give the same output.
        position += block;
    }
    return output;
}

float delayed_dry(std::size_t channel, std::size_t position, std::size_t latency)
{
    // The line starts silent, so the first latency output samples carry no dry signal. With
    // latency 5, positions 0 to 4 expect 0 and position 5 expects dry_sample(channel, 0).
    return position < latency ? 0.0f : dry_sample(channel, position - latency);
}

// max_block and latency are passed to resize. The same latency is then used for blending, so each
// case runs at the largest latency its line allows.
struct StreamCase
{
    const char* name;
    std::size_t max_block;
    std::size_t latency;
    std::vector<std::size_t> blocks;
};

// Line lengths of 8 and 16 make the blocks wrap around the end of the line many times.
const StreamCase stream_cases[] = {
    {"no wrap", 64, 64, {32, 32, 32}},
    {"short line, odd blocks", 3, 5, {3, 1, 2, 3, 3, 3, 2, 1, 3}},
    {"blocks wrap", 8, 8, {7, 8, 5, 8, 8, 1, 8}},
    {"latency 0", 8, 0, {5, 8, 3, 8}},
    {"one-sample blocks", 1, 7, std::vector<std::size_t>(30, 1)},
};

// The expected length is the smallest power of two of at least max_block + max_latency. For
// example, 512 + 32768 = 33280 gives 65536, 32768 + 32768 = 65536 fits exactly, 0 + 32768 gives
// 32768, 3 + 5 = 8 fits exactly, and 4 + 5 = 9 gives 16.
TEST(DryWetDelayMixer, ResizeRoundsTheLineUpToAPowerOfTwo)
{
    struct Case
    {
        std::size_t max_block;
        std::size_t max_latency;
        std::size_t expected;
    };
    const Case cases[] = {
        {512, 32768, 65536}, {1, 32768, 65536}, {32768, 32768, 65536},
        {0, 32768, 32768},   {3, 5, 8},         {4, 5, 16},
    };
    for (const Case& c : cases)
    {
        DryWetDelayMixer mixer;
        mixer.resize(2, c.max_block, c.max_latency);
        EXPECT_EQ(mixer.delay_line_len(), c.expected) << c.max_block << " + " << c.max_latency;
        EXPECT_EQ(mixer.num_channels(), 2u);
        EXPECT_EQ(mixer.next_write_position(), 0u);
    }
}

// The comparison is exact rather than approximate, so at ratio 0 the dry gain must be exactly 1
// and the wet gain exactly 0.
TEST(DryWetDelayMixer, RatioZeroGivesTheDryInputDelayedExactly)
{
    for (const StreamCase& c : stream_cases)
    {
        DryWetDelayMixer mixer;
        mixer.resize(2, c.max_block, c.latency);
        const auto out = run_stream(mixer, 2, c.blocks, 0.0f, false, c.latency);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t i = 0; i < out[ch].size(); ++i)
            {
                ASSERT_EQ(out[ch][i], delayed_dry(ch, i, c.latency))
                    << c.name << " channel " << ch << " sample " << i;
            }
        }
    }
}

// At ratio 1 the wet signal must come out bit for bit, so the delayed dry signal must add exactly
// nothing.
TEST(DryWetDelayMixer, RatioOneLeavesTheWetSignalUntouched)
{
    for (const StreamCase& c : stream_cases)
    {
        DryWetDelayMixer mixer;
        mixer.resize(2, c.max_block, c.latency);
        const auto out = run_stream(mixer, 2, c.blocks, 1.0f, false, c.latency);
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t i = 0; i < out[ch].size(); ++i)
            {
                ASSERT_EQ(out[ch][i], wet_sample(ch, i)) << c.name << " sample " << i;
            }
        }
    }
}

// The linear law gives dry 1 - r and wet r. The equal-power law gives their square roots, so r =
// 0.25 gives sqrt(0.75), about 0.866, and 0.5. Ratios outside 0..1 are expected to be clamped
// before either law applies.
TEST(DryWetDelayMixer, InBetweenRatiosMixLinearlyOrWithEqualPower)
{
    struct Case
    {
        float ratio;
        bool equal_power;
        float dry_gain;
        float wet_gain;
    };
    const Case cases[] = {
        {0.5f, false, 0.5f, 0.5f},
        {0.25f, false, 0.75f, 0.25f},
        {0.5f, true, std::sqrt(0.5f), std::sqrt(0.5f)},
        {0.25f, true, std::sqrt(0.75f), 0.5f},
        {-3.0f, false, 1.0f, 0.0f}, // clamped to 0
        {7.0f, true, 0.0f, 1.0f},   // clamped to 1
    };
    for (const Case& c : cases)
    {
        for (const StreamCase& s : stream_cases)
        {
            DryWetDelayMixer mixer;
            mixer.resize(1, s.max_block, s.latency);
            const auto out = run_stream(mixer, 1, s.blocks, c.ratio, c.equal_power, s.latency);
            for (std::size_t i = 0; i < out[0].size(); ++i)
            {
                // Unlike the ratio 0 and 1 tests, the mixed values allow a few units in the last
                // place of float rounding.
                ASSERT_FLOAT_EQ(out[0][i], delayed_dry(0, i, s.latency) * c.dry_gain +
                                               wet_sample(0, i) * c.wet_gain)
                    << s.name << " ratio " << c.ratio << " sample " << i;
            }
        }
    }
}

TEST(DryWetDelayMixer, ResetClearsTheLines)
{
    DryWetDelayMixer mixer;
    mixer.resize(1, 8, 8);
    // 5 + 7 = 12 nonzero dry samples go into a 16-sample line. The reset must clear them.
    run_stream(mixer, 1, {5, 7}, 0.0f, false, 8);
    mixer.reset();
    EXPECT_EQ(mixer.next_write_position(), 0u);
    // With latency 8 and a block of 8, every output reads a sample from before this block, which
    // after the reset must be silence.
    const auto out = run_stream(mixer, 1, {8}, 0.0f, false, 8);
    for (const float sample : out[0])
    {
        EXPECT_EQ(sample, 0.0f);
    }
}

// An empty buffer passed to either call must leave the write position where it was.
TEST(DryWetDelayMixer, ANoChannelBufferIsIgnored)
{
    DryWetDelayMixer mixer;
    mixer.resize(2, 8, 8);
    mixer.store_dry(vorn::ChannelBuffer());
    mixer.blend_dry(vorn::ChannelBuffer(), 0.0f, false, 8);
    EXPECT_EQ(mixer.next_write_position(), 0u);
}

TEST(DryWetDelayMixer, LargestBlockAndLatencyFitExactly)
{
    DryWetDelayMixer mixer;
    // 32768 + 32768 is exactly 65536, so the largest block and latency fit with no rounding up and
    // no spare room.
    mixer.resize(1, 32768, 32768);
    ASSERT_EQ(mixer.delay_line_len(), 65536u);
    std::vector<float> block(32768, 1.0f);
    const std::span<float> slices[] = {block};
    const vorn::ChannelBuffer buffer(slices, block.size());
    mixer.store_dry(buffer);
    EXPECT_NO_THROW(mixer.blend_dry(buffer, 0.0f, false, 32768));
    // The first output sample reads 32768 samples back, before anything was stored.
    EXPECT_EQ(block[0], 0.0f) << "32768 samples back is still silence";
}

TEST(DryWetDelayMixer, MisfittingBuffersAreFatal)
{
    struct Case
    {
        const char* name;
        std::size_t channels;
        std::size_t samples;
        std::size_t latency;
        bool store;
        std::string message;
    };
    const Case cases[] = {
        {"block longer than the line", 1, 17, 0, true,
         "assertion failed: buffer.samples() <= delay_line_len"},
        {"block plus latency longer than the line", 1, 9, 8, false,
         "assertion failed: buffer.samples() + latency <= delay_line_len"},
        {"channel count", 2, 4, 0, true,
         "assertion `left == right` failed: the buffer has 2 channels, the mixer 1 delay lines"},
        {"channel count when blending", 2, 4, 0, false,
         "assertion `left == right` failed: the buffer has 2 channels, the mixer 1 delay lines"},
    };
    // Replaces the panic hook with one that does nothing while the cases run. It is reset to null
    // after the loop.
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    for (const Case& c : cases)
    {
        DryWetDelayMixer mixer;
        // A line of 16 from 8 + 8. Case 1 stores 17 > 16 samples, case 2 blends 9 + 8 = 17 > 16,
        // and the last two pass 2 channels to a one-channel mixer.
        mixer.resize(1, 8, 8);
        std::vector<std::vector<float>> storage(c.channels, std::vector<float>(c.samples));
        std::vector<std::span<float>> slices(storage.begin(), storage.end());
        const vorn::ChannelBuffer buffer(slices, c.samples);
        try
        {
            if (c.store)
            {
                mixer.store_dry(buffer);
            }
            else
            {
                mixer.blend_dry(buffer, 0.5f, false, c.latency);
            }
            // Reached only if the call returned without a FatalError.
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const vorn::FatalError& error)
        {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
    vorn::set_panic_hook(nullptr);
}

} // namespace

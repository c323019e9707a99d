/*
 * Tests SpectralBlockHelper. It gathers channel samples into frames of the current block size and
 * hands one frame per channel to a callback every block / overlap samples. It then overlap-adds
 * what the callback leaves back into the same buffers, delayed by latency(). The tests show that
 * frames and output do not depend on host block sizes. An identity callback returns the input
 * times the overlap. change_block_size restarts with silence. Sidechain frames come first and are
 * discarded. Non-finite or huge samples enter as zeros. Padding carries samples pushed past a
 * frame, and misuse throws FatalError.
 */
#include "util/stft/spectral_block_helper.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace
{

using vorn::util::stft::SpectralBlockHelper;

// Planar audio with views for the helper.
struct Audio
{
    // data owns the samples; views holds one span per channel into data. Copying an Audio must
    // therefore rebuild views to point into the new data.
    std::vector<std::vector<float>> data;
    std::vector<std::span<float>> views;

    Audio(std::size_t channels, std::size_t samples)
        : data(channels, std::vector<float>(samples, 0.0F))
    {
        make_views();
    }
    // A copy views its own samples.
    Audio(const Audio& other) : data(other.data) { make_views(); }
    // Assignment is deleted because a memberwise assignment would copy views that still point into
    // the other object's data.
    Audio& operator=(const Audio&) = delete;

    // This function appends to views, so it must run only once per object; a second call would
    // list every channel twice.
    void make_views()
    {
        for (auto& channel : data)
        {
            views.emplace_back(channel);
        }
    }

    // The channel views of samples [start, start + count).
    std::vector<std::span<float>> slice(std::size_t start, std::size_t count) const
    {
        std::vector<std::span<float>> sliced;
        for (const auto& view : views)
        {
            sliced.push_back(view.subspan(start, count));
        }
        return sliced;
    }
};

// A deterministic, non-periodic test signal, different per channel.
Audio ramp_noise(std::size_t channels, std::size_t samples)
{
    Audio audio(channels, samples);
    for (std::size_t c = 0; c < channels; ++c)
    {
        // Each channel seeds its own generator, so channels differ from each other while every run
        // yields the same samples.
        unsigned state = 12345U + static_cast<unsigned>(c) * 777U;
        for (auto& sample : audio.data[c])
        {
            state = state * 1103515245U + 12345U;
            // (state >> 8) % 2000 lies in 0 to 1999, so each sample lies in -1.0 to 0.999 in steps
            // of 0.001.
            sample = static_cast<float>((state >> 8) % 2000U) / 1000.0F - 1.0F;
        }
    }
    return audio;
}

// Feeds `audio` through run_overlap_add in host blocks of the given sizes (repeated cyclically).
template <typename OnFrame>
void process_in_blocks(SpectralBlockHelper<0>& helper, Audio& audio,
                       const std::vector<std::size_t>& block_sizes, std::size_t overlap,
                       OnFrame&& on_frame)
{
    const std::size_t total = audio.data.front().size();
    std::size_t start = 0;
    // Block sizes repeat cyclically, and the last block is cut to what remains. For sizes {64} and
    // total 1000 that is fifteen blocks of 64 and one of 40.
    for (std::size_t b = 0; start < total; ++b)
    {
        const std::size_t count = std::min(block_sizes[b % block_sizes.size()], total - start);
        const auto channels = audio.slice(start, count);
        // The helper writes its output in place into these slices, so audio ends up holding the
        // processed signal.
        helper.run_overlap_add(channels, overlap, on_frame);
        start += count;
    }
}

TEST(SpectralBlockHelper, FramesSitAtTheSameStreamPositionsWhateverTheHostBlocks)
{
    constexpr std::size_t block = 64;
    constexpr std::size_t overlap = 4;
    constexpr std::size_t total = 1000;

    struct Frame
    {
        std::size_t channel;
        std::vector<float> samples;
        bool operator==(const Frame&) const = default;
    };
    // Runs the whole signal with a callback that depends on the frame's position in the ring
    // (it scales every sample by its index), so any shifted frame changes the output.
    const auto run = [&](const std::vector<std::size_t>& block_sizes)
    {
        SpectralBlockHelper<0> helper(2, block, 0);
        // The block is set explicitly to 64, the same size the constructor was given as the
        // maximum.
        helper.change_block_size(block);
        Audio audio = ramp_noise(2, total);
        std::vector<Frame> frames;
        process_in_blocks(helper, audio, block_sizes, overlap,
                          [&](std::size_t channel, std::span<float> frame)
                          {
                              frames.push_back({channel, {frame.begin(), frame.end()}});
                              for (std::size_t i = 0; i < frame.size(); ++i)
                              {
                                  // Scaling by position makes the output depend on where each
                                  // sample sits in its frame. A frame shifted by even one sample
                                  // therefore changes the result.
                                  frame[i] *= static_cast<float>(i) / 64.0F;
                              }
                          });
        return std::pair{frames, audio.data};
    };

    // One-sample host blocks give the reference that every other split must match exactly, frames
    // and output alike.
    const auto [reference_frames, reference_output] = run({1});
    // A frame every 16 samples for both channels.
    ASSERT_EQ(reference_frames.size(), 2 * (total / (block / overlap)));
    // At each frame position the frames come per channel in order, channel 0 and then 1.
    EXPECT_EQ(reference_frames[0].channel, 0U);
    EXPECT_EQ(reference_frames[1].channel, 1U);

    const std::vector<std::vector<std::size_t>> host_blocks = {
        {7}, {15}, {16}, {64}, {100}, {1000}, {3, 50, 17, 1, 200, 33}};
    for (const auto& sizes : host_blocks)
    {
        SCOPED_TRACE(testing::Message() << "first host block " << sizes.front());
        const auto [frames, output] = run(sizes);
        EXPECT_EQ(frames, reference_frames);
        EXPECT_EQ(output, reference_output);
    }
}

TEST(SpectralBlockHelper, ShortHostBlocksMakeNoFrameUntilAHopIsComplete)
{
    SpectralBlockHelper<0> helper(1, 64, 0);
    Audio audio(1, 16);
    std::size_t calls = 0;
    const auto count = [&](std::size_t, std::span<float>) { ++calls; };
    // The hop is 64 / 4 = 16. After 10 and then 5 samples only 15 have arrived, so no frame is
    // made.
    helper.run_overlap_add(audio.slice(0, 10), 4, count);
    EXPECT_EQ(calls, 0U);
    helper.run_overlap_add(audio.slice(10, 5), 4, count);
    EXPECT_EQ(calls, 0U);
    // The 16th sample completes the first hop, giving one frame for the single channel.
    helper.run_overlap_add(audio.slice(15, 1), 4, count);
    EXPECT_EQ(calls, 1U);
    // An empty block adds no samples, so no frame is made.
    helper.run_overlap_add(audio.slice(0, 0), 4, count);
    EXPECT_EQ(calls, 1U);
}

TEST(SpectralBlockHelper, IdentityCallbackDelaysByTheBlockSizeAndScalesByTheOverlap)
{
    struct Case
    {
        std::size_t block;
        std::size_t overlap;
        std::size_t impulse_at;
        std::size_t host_block;
    };
    const Case cases[] = {
        {64, 4, 0, 64},    {64, 4, 5, 64},           {64, 4, 63, 13},  {64, 4, 64, 1},
        {64, 4, 100, 37},  {64, 1, 10, 64},          {64, 2, 31, 500}, {64, 8, 77, 5},
        {128, 16, 3, 128}, {32768, 32, 40000, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " overlap " << c.overlap
                                        << " impulse at " << c.impulse_at);
        // A maximum of 32768 lets every row's block fit, down to 64.
        SpectralBlockHelper<0> helper(2, 32768, 0);
        helper.change_block_size(c.block);
        EXPECT_EQ(helper.latency(), c.block);
        // This leaves room for the delayed impulse plus 200 samples after it.
        const std::size_t total = c.impulse_at + c.block + 200;
        Audio audio(2, total);
        audio.data[0][c.impulse_at] = 1.0F;
        audio.data[1][c.impulse_at] = -0.5F;
        process_in_blocks(helper, audio, {c.host_block}, c.overlap,
                          [](std::size_t, std::span<float>) {});

        // The impulse lies inside overlap successive frames, one per hop, and each of them adds it
        // back once. For overlap 4 it comes out as 4.0 at impulse_at + block. Every other sample
        // must be exactly zero.
        const auto overlap = static_cast<float>(c.overlap);
        for (std::size_t t = 0; t < total; ++t)
        {
            const bool at_delay = t == c.impulse_at + c.block;
            ASSERT_EQ(audio.data[0][t], at_delay ? overlap : 0.0F) << "sample " << t;
            ASSERT_EQ(audio.data[1][t], at_delay ? -0.5F * overlap : 0.0F) << "sample " << t;
        }
    }
}

TEST(SpectralBlockHelper, ChangeBlockSizeRestartsTheStreamWithSilence)
{
    for (const std::size_t new_size : {64U, 256U, 1024U, 2048U})
    {
        SCOPED_TRACE(new_size);
        SpectralBlockHelper<0> helper(2, 2048, 0);
        helper.change_block_size(256);
        const auto identity = [](std::size_t, std::span<float>) {};
        Audio before = ramp_noise(2, 700);
        process_in_blocks(helper, before, {100}, 4, identity);

        // Switching size mid-stream, even to the current 256, discards whatever the first 700
        // samples left buffered.
        helper.change_block_size(new_size);
        EXPECT_EQ(helper.latency(), new_size);
        Audio after = ramp_noise(2, new_size + 300);
        // A copy keeps the input, because processing overwrites after in place.
        const Audio input = after;
        process_in_blocks(helper, after, {77}, 4, identity);
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::size_t t = 0; t < new_size; ++t)
            {
                // The first new_size output samples are silence: nothing buffered before the
                // change reaches the output.
                ASSERT_EQ(after.data[c][t], 0.0F) << "channel " << c << " sample " << t;
            }
            for (std::size_t t = new_size; t < new_size + 300; ++t)
            {
                // After the latency, the output is the input times the overlap of 4, delayed by
                // new_size.
                ASSERT_FLOAT_EQ(after.data[c][t], 4.0F * input.data[c][t - new_size])
                    << "channel " << c << " sample " << t;
            }
        }
    }
}

TEST(SpectralBlockHelper, SidechainFramesComeFirstAndHoldSilenceForPlainRuns)
{
    constexpr std::size_t block = 64;
    constexpr std::size_t overlap = 4; // hop 16
    // One sidechain bus; its frames reach the callback with sidechain index 0.
    SpectralBlockHelper<1> helper(2, block, 0);
    // Main is silent and the sidechain is all ones. Main output must then stay zero whatever the
    // callback writes into sidechain frames.
    Audio main(2, 112);
    Audio sidechain(2, 112);
    for (auto& channel : sidechain.data)
    {
        std::fill(channel.begin(), channel.end(), 1.0F);
    }

    struct Call
    {
        std::size_t channel;
        std::optional<std::size_t> sidechain;
        std::vector<float> frame;
    };
    std::vector<Call> calls;
    const auto record =
        [&](std::size_t channel, std::optional<std::size_t> sidechain_idx, std::span<float> frame)
    {
        calls.push_back({channel, sidechain_idx, {frame.begin(), frame.end()}});
        // Sidechain frames are discarded; scribbling on them must not reach the output.
        if (sidechain_idx)
        {
            std::fill(frame.begin(), frame.end(), 100.0F);
        }
    };

    // Samples 0..63 with the sidechain, 64..95 without, 96..111 with it again.
    const auto main_first = main.slice(0, 64);
    const auto side_first = sidechain.slice(0, 64);
    helper.run_overlap_add_with_sidechain(main_first, {side_first}, overlap, record);
    const auto main_plain = main.slice(64, 32);
    // This plain run passes no sidechain for samples 64..95. The frame checked below shows those
    // samples as zeros in the sidechain ring.
    helper.run_overlap_add(main_plain, overlap, [](std::size_t, std::span<float>) {});
    // Only the calls made by the last run are examined.
    calls.clear();
    const auto main_last = main.slice(96, 16);
    const auto side_last = sidechain.slice(96, 16);
    helper.run_overlap_add_with_sidechain(main_last, {side_last}, overlap, record);

    // One frame at stream position 112: sidechain channels 0 and 1, then main 0 and 1.
    ASSERT_EQ(calls.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(calls[i].channel, i % 2);
        EXPECT_EQ(calls[i].sidechain, i < 2 ? std::optional<std::size_t>{0} : std::nullopt);
    }
    // The sidechain frame covers samples 48..111, oldest first.
    for (std::size_t i = 0; i < block; ++i)
    {
        const std::size_t t = 48 + i;
        // The frame at stream position 112 with block 64 spans samples 48..111. The sidechain is
        // ones there, except for the zeros from 64..95.
        const float expected = (t >= 64 && t < 96) ? 0.0F : 1.0F;
        ASSERT_EQ(calls[0].frame[i], expected) << "frame sample " << i;
        ASSERT_EQ(calls[1].frame[i], expected) << "frame sample " << i;
    }
    for (const auto& channel : main.data)
    {
        for (const float sample : channel)
        {
            // Main stayed zero, so the 100s written into sidechain frames never reached the
            // output.
            ASSERT_EQ(sample, 0.0F);
        }
    }
}

// A sample that is not finite or lies beyond 2^100 reaches every frame, main and sidechain, as
// silence, and so the output too; every other sample, 2^100 and denormals included, as it is.
TEST(SpectralBlockHelper, SamplesThatAreNotFiniteOrHugeEnterTheFramesAsSilence)
{
    constexpr std::size_t block = 64;
    constexpr std::size_t overlap = 4;
    constexpr std::size_t total = 300;
    // The bad sample goes into main channel 1 at sample 70, and into sidechain channel 0 five
    // samples later, at 75.
    constexpr std::size_t bad_at = 70;
    struct Case
    {
        const char* name;
        float sample;
        bool silenced;
    };
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true},
        {"infinity", std::numeric_limits<float>::infinity(), true},
        {"negative infinity", -std::numeric_limits<float>::infinity(), true},
        {"largest float", std::numeric_limits<float>::max(), true},
        {"-2^101", -0x1p101F, true},
        {"2^100", 0x1p100F, false},
        {"-2^100", -0x1p100F, false},
        {"denormal", std::numeric_limits<float>::denorm_min(), false},
    };
    // Every frame the callback saw, in order, and the output.
    struct Run
    {
        std::vector<std::vector<float>> frames;
        Audio main;
    };
    const auto run = [&](float main_sample, float sidechain_sample)
    {
        SpectralBlockHelper<1> helper(2, block, 0);
        Run result{{}, ramp_noise(2, total)};
        Audio sidechain = ramp_noise(2, total);
        result.main.data[1][bad_at] = main_sample;
        sidechain.data[0][bad_at + 5] = sidechain_sample;
        // Host blocks of 50 samples: six calls cover the 300 samples.
        for (std::size_t start = 0; start < total; start += 50)
        {
            const std::size_t count = std::min<std::size_t>(50, total - start);
            const auto main_part = result.main.slice(start, count);
            const auto side_part = sidechain.slice(start, count);
            helper.run_overlap_add_with_sidechain(
                main_part, {side_part}, overlap,
                [&](std::size_t, std::optional<std::size_t>, std::span<float> frame)
                { result.frames.emplace_back(frame.begin(), frame.end()); });
        }
        return result;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float expected = c.silenced ? 0.0F : c.sample;
        // Each case is compared with a run where the bad sample is replaced by what it should
        // become: zero if silenced, otherwise itself, in main and sidechain alike.
        const Run played = run(c.sample, c.sample);
        const Run reference = run(expected, expected);
        ASSERT_EQ(played.frames.size(), reference.frames.size());
        for (std::size_t f = 0; f < played.frames.size(); ++f)
        {
            for (std::size_t i = 0; i < block; ++i)
            {
                ASSERT_EQ(played.frames[f][i], reference.frames[f][i])
                    << "frame " << f << " sample " << i;
            }
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t t = 0; t < total; ++t)
            {
                ASSERT_EQ(played.main.data[ch][t], reference.main.data[ch][t])
                    << "channel " << ch << " sample " << t;
            }
        }
    }
}

TEST(SpectralBlockHelper, PaddingCarriesWhatReachesPastTheFrame)
{
    // A callback that delays its frame by `shift` samples into the padding: the helper must
    // place the part past the frame's end at the right stream positions, for any overlap.
    constexpr std::size_t block = 64;
    struct Case
    {
        std::size_t overlap;
        std::size_t padding;
        std::size_t shift;
    };
    const Case cases[] = {{1, 64, 10}, {4, 64, 10}, {4, 64, 40}, {8, 20, 20}, {2, 128, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "overlap " << c.overlap << " shift " << c.shift);
        // The callback writes up to block + shift samples into each frame, so the frame must reach
        // that far. The padding, at least shift in every row, provides the room.
        SpectralBlockHelper<0> helper(1, block, c.padding);
        constexpr std::size_t total = 600;
        Audio audio = ramp_noise(1, total);
        const Audio input = audio;
        process_in_blocks(helper, audio, {23}, c.overlap,
                          [&](std::size_t, std::span<float> frame)
                          {
                              // copy_backward moves the block's samples shift places later,
                              // working from the end because the ranges overlap. Zeroing the first
                              // shift samples then makes the frame a pure delay by shift.
                              std::copy_backward(frame.begin(), frame.begin() + block,
                                                 frame.begin() + block + c.shift);
                              std::fill_n(frame.begin(), c.shift, 0.0F);
                          });
        // The total delay is the helper's latency plus the callback's shift; for shift 40 that is
        // 104 samples.
        const std::size_t delay = block + c.shift;
        for (std::size_t t = delay; t < total; ++t)
        {
            // For overlap 8 and shift 20, each sample must equal 8 * input[t - 84].
            ASSERT_NEAR(audio.data[0][t], static_cast<float>(c.overlap) * input.data[0][t - delay],
                        1e-5F)
                << "sample " << t;
        }
    }
}

TEST(SpectralBlockHelper, BlockSizeThatIsNoMultipleOfTheHopStaysInsideTheRing)
{
    // Block 10 with overlap 3 (hop 3): frames at ring positions 3, 6, 9 and at the wrap to 0.
    const auto run = [](const std::vector<std::size_t>& host_blocks)
    {
        // The maximum block is 16. Block 10 with overlap 3 gives a hop of 10 / 3 = 3 by integer
        // division, which does not divide 10.
        SpectralBlockHelper<0> helper(1, 16, 0);
        helper.change_block_size(10);
        Audio audio = ramp_noise(1, 200);
        std::size_t frames = 0;
        process_in_blocks(helper, audio, host_blocks, 3,
                          [&](std::size_t, std::span<float>) { ++frames; });
        return std::pair{frames, audio.data};
    };
    const auto reference = run({1});
    // There are four frames per 10 samples, at ring positions 3, 6, 9 and 0, so 200 samples give
    // 80 frames.
    EXPECT_EQ(reference.first, 200U / 10U * 4U);
    EXPECT_EQ(run({7}), reference);
    EXPECT_EQ(run({64}), reference);
}

// Shaped like the plug-in contract's ChannelBuffer: slices may be longer than the block.
struct BlockView
{
    // Per-channel spans that may reach past the block; only the first sample_count samples belong
    // to it.
    std::span<const std::span<float>> slices;
    std::size_t sample_count;

    std::size_t channels() const { return slices.size(); }
    std::size_t samples() const { return sample_count; }
    // Each slice is cut to the block length, so the helper sees exactly sample_count samples per
    // channel.
    std::span<float> channel(std::size_t index) const { return slices[index].first(sample_count); }
};

TEST(SpectralBlockHelper, ChannelViewsProcessOnlyTheirSamples)
{
    // Two helpers are fed the same audio, one through BlockView and one through exact slices. They
    // must produce identical frames and output.
    SpectralBlockHelper<1> by_view(2, 64, 0);
    SpectralBlockHelper<1> by_slices(2, 64, 0);
    Audio main_a = ramp_noise(2, 300);
    Audio main_b = main_a;
    const Audio side = ramp_noise(2, 300);
    std::vector<float> view_frames;
    std::vector<float> slice_frames;
    const auto recorder = [](std::vector<float>& into)
    {
        return [&into](std::size_t, std::optional<std::size_t>, std::span<float> frame)
        { into.insert(into.end(), frame.begin(), frame.end()); };
    };

    for (std::size_t start = 0; start < 300; start += 30)
    {
        // The views reach to the end of the audio; only 30 samples belong to this block.
        const auto main_slices = main_a.slice(start, 300 - start);
        const auto side_slices = side.slice(start, 300 - start);
        by_view.run_overlap_add_with_sidechain(
            BlockView{main_slices, 30}, {BlockView{side_slices, 30}}, 4, recorder(view_frames));
        const auto main_block = main_b.slice(start, 30);
        const auto side_block = side.slice(start, 30);
        by_slices.run_overlap_add_with_sidechain(main_block, {side_block}, 4,
                                                 recorder(slice_frames));
    }
    EXPECT_EQ(main_a.data, main_b.data);
    EXPECT_EQ(view_frames, slice_frames);
    // A hop of 16 over 300 samples gives 18 frame positions. Each position has 2 sidechain and 2
    // main frames of 64 samples.
    EXPECT_EQ(view_frames.size(), 300U / 16U * 4U * 64U);
}

TEST(SpectralBlockHelper, MisuseIsFatal)
{
    // Zero channels or a maximum block size of zero is refused.
    EXPECT_THROW(SpectralBlockHelper<0>(0, 64, 0), vorn::FatalError);
    EXPECT_THROW(SpectralBlockHelper<0>(2, 0, 0), vorn::FatalError);

    SpectralBlockHelper<1> helper(2, 64, 0);
    // 65 is above the maximum block of 64.
    EXPECT_THROW(helper.change_block_size(65), vorn::FatalError);
    helper.change_block_size(8);

    Audio stereo(2, 16);
    Audio mono(1, 16);
    Audio short_side(2, 8);
    const auto no_op = [](std::size_t, std::span<float>) {};
    const auto no_op_side = [](std::size_t, std::optional<std::size_t>, std::span<float>) {};
    // A mono block has the wrong channel count for a stereo helper.
    EXPECT_THROW(helper.run_overlap_add(mono.views, 4, no_op), vorn::FatalError);
    // An overlap of 0 leaves no hop to divide by.
    EXPECT_THROW(helper.run_overlap_add(stereo.views, 0, no_op), vorn::FatalError);
    // A hop of 0 samples.
    EXPECT_THROW(helper.run_overlap_add(stereo.views, 16, no_op), vorn::FatalError);
    // The sidechain must have the same channel count as the main bus.
    EXPECT_THROW(helper.run_overlap_add_with_sidechain(stereo.views, {mono.views}, 4, no_op_side),
                 vorn::FatalError);
    // The sidechain must also cover the main block's samples; here it has 8 against 16.
    EXPECT_THROW(
        helper.run_overlap_add_with_sidechain(stereo.views, {short_side.views}, 4, no_op_side),
        vorn::FatalError);
    // Nothing to do for an empty block, even with an impossible hop.
    const auto empty = stereo.slice(0, 0);
    EXPECT_NO_THROW(helper.run_overlap_add(empty, 16, no_op));
    // The helper still works after all the refused calls; a valid stereo block with overlap 4
    // passes.
    EXPECT_NO_THROW(helper.run_overlap_add(stereo.views, 4, no_op));
}

} // namespace

/*
 * Tests transport_for_sub_block, which builds the plug-in's transport from a VST3 ProcessContext
 * at an offset into the block. Only fields whose valid flags are set appear, and the sample and
 * beat positions move forward by the offset. playing_context describes playback at 120 bpm in 4/4,
 * at sample 192000, beat 8 and a bar starting at beat 8.
 */
#include "wrapper/vst3/transport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using vorn::wrapper::vst3::transport_for_sub_block;

abi::ProcessContext playing_context()
{
    abi::ProcessContext context{};
    context.state = abi::kPlaying | abi::kTempoValid | abi::kTimeSigValid |
                    abi::kProjectTimeMusicValid | abi::kBarPositionValid;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.projectTimeSamples = 192000;
    context.projectTimeMusic = 8.0;
    context.barPositionMusic = 8.0;
    return context;
}

TEST(Vst3Transport, WithoutAContextOnlyTheRateIsKnown)
{
    // With no context the transport is stopped and carries the sample rate only.
    const auto transport = transport_for_sub_block(nullptr, 64, 48000.0f);
    EXPECT_EQ(transport.sample_rate, 48000.0f);
    EXPECT_FALSE(transport.is_playing);
    EXPECT_FALSE(transport.sample_pos.has_value());
    EXPECT_FALSE(transport.bpm.has_value());
}

TEST(Vst3Transport, AdvancesPositionsAtASplit)
{
    // The sample position wraps on overflow: max - 10 + 24000 ends at min + 24000 - 11, as in
    // two's-complement addition.
    constexpr std::int64_t last_position = std::numeric_limits<std::int64_t>::max();
    struct Case
    {
        const char* name;
        std::int64_t project_time_samples;
        std::uint32_t block_start;
        std::int64_t sample_pos;
        double beats;
        double bar_start;
    };
    // At 48 kHz and 120 bpm a beat is 24000 samples. Beat 9 is still in the bar that began at 8,
    // while 96000 samples later beat 12 starts the next 4/4 bar.
    const Case cases[] = {
        {"block start keeps the host's values", 192000, 0, 192000, 8.0, 8.0},
        // 24000 samples at 48 kHz and 120 bpm is one beat.
        {"one beat later", 192000, 24000, 216000, 9.0, 8.0},
        // Four beats later the next bar starts.
        {"next bar", 192000, 96000, 288000, 12.0, 12.0},
        {"a position at the end of the 64-bit range wraps", last_position - 10, 24000,
         std::numeric_limits<std::int64_t>::min() + 24000 - 11, 9.0, 8.0},
    };
    for (const auto& row : cases)
    {
        auto context = playing_context();
        context.projectTimeSamples = row.project_time_samples;
        const auto transport = transport_for_sub_block(&context, row.block_start, 48000.0f);
        EXPECT_TRUE(transport.is_playing) << row.name;
        EXPECT_FALSE(transport.is_recording) << row.name;
        EXPECT_EQ(transport.bpm, 120.0) << row.name;
        EXPECT_EQ(transport.meter_top, 4) << row.name;
        EXPECT_EQ(transport.meter_bottom, 4) << row.name;
        EXPECT_EQ(transport.sample_pos, row.sample_pos) << row.name;
        EXPECT_DOUBLE_EQ(transport.beats_pos.value(), row.beats) << row.name;
        EXPECT_DOUBLE_EQ(transport.bar_start_beats().value(), row.bar_start) << row.name;
        EXPECT_FALSE(transport.loop_beats.has_value()) << row.name;
        EXPECT_FALSE(transport.seconds_pos.has_value()) << row.name;
    }
}

TEST(Vst3Transport, InvalidFieldsStayAbsent)
{
    auto context = playing_context();
    // The playing, tempo and time-signature flags are cleared while the tempo and meter fields
    // still hold 120 and 4/4, so those values must not be used.
    context.state = abi::kRecording | abi::kProjectTimeMusicValid | abi::kBarPositionValid |
                    abi::kCycleValid | abi::kCycleActive;
    context.cycleStartMusic = 4.0;
    context.cycleEndMusic = 16.0;
    const auto transport = transport_for_sub_block(&context, 24000, 48000.0f);
    EXPECT_FALSE(transport.is_playing);
    EXPECT_TRUE(transport.is_recording);
    EXPECT_FALSE(transport.bpm.has_value());
    EXPECT_FALSE(transport.meter_top.has_value());
    // Without a tempo the beats are not advanced, and without a meter the bar start falls back
    // to the host's.
    EXPECT_EQ(transport.beats_pos, 8.0);
    EXPECT_EQ(transport.bar_start_beats(), 8.0);
    EXPECT_EQ(transport.loop_beats, std::pair(4.0, 16.0));

    // Clearing only the active flag drops the loop, so the loop needs both the valid and the
    // active flag.
    context.state &= ~abi::kCycleActive;
    EXPECT_FALSE(transport_for_sub_block(&context, 0, 48000.0f).loop_beats.has_value());
}

} // namespace

// Processing: block splitting at events, the transport of each sub-block, buffers, results,
// output events, and the real-time rules (no allocation, no lock but the plug-in's).

#include "clap_fixture.hpp"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace clap_tests
{
namespace
{

// Sample rate every test activates at; the transport tests depend on it, since 24000 frames at
// 48000 Hz is half a second.
constexpr double sample_rate = 48000.0;
// Default frame count, used both as the activation maximum and as the buffer length; every
// expected sub-block table below sums to these 256 frames.
constexpr std::uint32_t block = 256;

// One run_block call as the probe recorded it: start is its offset in frames into the main
// output's first channel, length its sample count, gain the gain it ran with.
struct SubBlock
{
    std::uint32_t start;
    std::uint32_t length;
    float gain;
};

class ProcessingTest : public ClapTest
{
protected:
    // Creates an instance, activates it at 48 kHz with a minimum of 1 and a maximum of max_frames
    // frames, and starts processing. It uses EXPECT rather than ASSERT because a helper returning
    // a value cannot use ASSERT, so a failed step still returns the instance. split is passed
    // straight to create; the tests pass false for the build that splits only at transport events.
    std::unique_ptr<PluginInstance> activated(bool split = true, std::uint32_t max_frames = block)
    {
        auto instance = create(split);
        EXPECT_TRUE(instance->activate(sample_rate, 1, max_frames));
        EXPECT_TRUE(instance->start_processing());
        return instance;
    }

    // The sub-blocks run_block saw, located in the host's main output buffer.
    std::vector<SubBlock> sub_blocks(const AudioBuffers& buffers) const
    {
        // output() is reached through a non-const reference; only the data pointer is read here,
        // nothing is written.
        auto& mutable_buffers = const_cast<AudioBuffers&>(buffers);
        // Each record's main_data points into this channel, so subtracting the base gives the
        // frame offset: a sub-block that begins at frame 100 has main_data == base + 100.
        const float* base = mutable_buffers.output(0, 0).data();
        std::vector<SubBlock> result;
        // Reads only the first run_block_calls records, so blocks left over from an earlier call
        // are not counted as long as the probe was renewed or cleared first.
        for (std::uint32_t i = 0; i < probe().run_block_calls.load(); ++i)
        {
            const auto& record = probe().blocks[i];
            result.push_back(
                {static_cast<std::uint32_t>(record.main_data - base), record.samples, record.gain});
        }
        return result;
    }
};

TEST_F(ProcessingTest, BlocksSplitAtParameterEvents)
{
    const std::uint32_t gain = hash_of("gain");
    const std::uint32_t cutoff = hash_of("cutoff");
    // fill is a plain function pointer, so the row lambdas must not capture; the parameter ids are
    // passed in instead.
    struct Row
    {
        const char* name;
        void (*fill)(InputEvents&, std::uint32_t gain, std::uint32_t cutoff);
        std::vector<SubBlock> expected;
    };
    // Worked rows: values at 0 and 100 give [0,100) at 0.25 and [100,256) at 0.75. Two values at
    // time 50 split once, and the later one (0.3) wins. Modulating gain of voice 3 by 0.1 gives
    // 0.5 + 0.1 = 0.6 from 64 on. A value at 256 or 300 lies at or past the end, so it is applied
    // before the single run and the whole block shows 0.9.
    const Row rows[] = {
        {"values at 0 and 100",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         { e.param_value(0, g, 0.25).param_value(100, g, 0.75); },
         {{0, 100, 0.25f}, {100, 156, 0.75f}}},
        {"first event never splits",
         [](InputEvents& e, std::uint32_t g, std::uint32_t) { e.param_value(100, g, 0.75); },
         {{0, 256, 0.75f}}},
        {"two values at one time split once",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         { e.param_value(0, g, 0.1).param_value(50, g, 0.2).param_value(50, g, 0.3); },
         {{0, 50, 0.1f}, {50, 206, 0.3f}}},
        {"modulation of all voices splits",
         [](InputEvents& e, std::uint32_t g, std::uint32_t c)
         { e.param_value(0, g, 0.5).param_mod(64, c, 0.1, -1); },
         {{0, 64, 0.5f}, {64, 192, 0.5f}}},
        {"modulation of one voice of a voice-modulated parameter does not split",
         [](InputEvents& e, std::uint32_t g, std::uint32_t c)
         { e.param_value(0, g, 0.5).param_mod(64, c, 0.1, 3); },
         {{0, 256, 0.5f}}},
        {"modulation of one voice of a plain parameter splits",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         { e.param_value(0, g, 0.5).param_mod(64, g, 0.1, 3); },
         {{0, 64, 0.5f}, {64, 192, 0.6f}}},
        {"notes, MIDI, gestures and other spaces never split",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         {
             // The raw events carry another event space or an unknown type; together with notes,
             // MIDI and gestures, none of them may start a sub-block.
             e.param_value(0, g, 0.5)
                 .note(abi::CLAP_EVENT_NOTE_ON, 10, 60)
                 .midi(20, 0x90, 60, 100)
                 .gesture(30, g, true)
                 .raw(40, 7, abi::CLAP_EVENT_PARAM_VALUE)
                 .raw(50, 0, 99);
         },
         {{0, 256, 0.5f}}},
        {"a value past the block's end applies without a split",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         { e.param_value(0, g, 0.5).param_value(300, g, 0.9); },
         {{0, 256, 0.9f}}},
        {"a value at the block's end applies without a split",
         [](InputEvents& e, std::uint32_t g, std::uint32_t)
         { e.param_value(0, g, 0.5).param_value(256, g, 0.9); },
         {{0, 256, 0.9f}}},
    };
    // Each row renews the probe and builds a fresh instance so that run_block counts and records
    // start from zero.
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated();
        auto buffers = stereo_buffers(block);
        InputEvents events;
        row.fill(events, gain, cutoff);
        const auto outcome = instance->process(*buffers, &events, nullptr);
        EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET) << row.name;
        const std::vector<SubBlock> seen = sub_blocks(*buffers);
        // An ASSERT failure returns from the whole test, so the rows after a size mismatch are not
        // run.
        ASSERT_EQ(seen.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ(seen[i].start, row.expected[i].start) << row.name << " sub-block " << i;
            EXPECT_EQ(seen[i].length, row.expected[i].length) << row.name << " sub-block " << i;
            EXPECT_FLOAT_EQ(seen[i].gain, row.expected[i].gain) << row.name << " sub-block " << i;
        }
        // The output shows each value from its own sample on.
        for (const SubBlock& sub : row.expected)
        {
            // The test plug-in writes its gain into the main output, so the first and last sample
            // of each sub-block must hold that sub-block's value: in the first row, sample 99
            // holds 0.25 and sample 100 holds 0.75.
            EXPECT_FLOAT_EQ(buffers->output(0, 0)[sub.start], sub.gain) << row.name;
            EXPECT_FLOAT_EQ(buffers->output(0, 0)[sub.start + sub.length - 1], sub.gain)
                << row.name;
        }
    }
}

TEST_F(ProcessingTest, WithoutSplittingValuesApplyFromTheBlocksStartAndOnlyTransportSplits)
{
    const std::uint32_t gain = hash_of("gain");
    // The non-splitting build: parameter events alone never cut the block here.
    auto instance = activated(false);
    auto buffers = stereo_buffers(block);
    InputEvents events;
    abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_IS_PLAYING, 0.0, 0.0, 120.0);
    // Puts the transport event at frame 200, the only place this build may split.
    transport.header.time = 200;
    // Both values lie before 200, so both are applied before the first sub-block, and it runs with
    // the later one, 0.75, over frames [0,200).
    events.param_value(0, gain, 0.25).param_value(100, gain, 0.75).transport(transport);
    EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    const std::vector<SubBlock> seen = sub_blocks(*buffers);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].start, 0u);
    EXPECT_EQ(seen[0].length, 200u);
    EXPECT_FLOAT_EQ(seen[0].gain, 0.75f);
    EXPECT_EQ(seen[1].start, 200u);
    EXPECT_TRUE(probe().blocks[1].is_playing);
    // No transport was passed to process, so the first sub-block is not playing; only the event at
    // 200 starts playback.
    EXPECT_FALSE(probe().blocks[0].is_playing);
}

TEST_F(ProcessingTest, ValuesAtATransportEventsTimeActThereInEitherOrder)
{
    // A build that does not split applies a value from the start of the sub-block that handles
    // it: listed before the transport event of its own time, it still belongs to the sub-block
    // that this event starts, not to the one before.
    const std::uint32_t gain = hash_of("gain");
    abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_IS_PLAYING, 0.0, 0.0, 120.0);
    transport.header.time = 200;
    struct Row
    {
        const char* name;
        // std::function rather than a function pointer, because these fills capture gain and
        // transport.
        std::function<void(InputEvents&)> fill;
    };
    const Row rows[] = {
        {"the value listed first",
         [&](InputEvents& e) { e.param_value(200, gain, 0.75).transport(transport); }},
        {"the value listed second",
         [&](InputEvents& e) { e.transport(transport).param_value(200, gain, 0.75); }},
        {"values listed on both sides", [&](InputEvents& e)
         { e.param_value(200, gain, 0.5).transport(transport).param_value(200, gain, 0.75); }},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated(false);
        auto buffers = stereo_buffers(block);
        InputEvents events;
        // Both early values are 0.25, so the first sub-block must show 0.25 in every row; a 0.75
        // there would mean a value at 200 leaked into the sub-block before the transport event.
        events.param_value(0, gain, 0.25).param_value(100, gain, 0.25);
        row.fill(events);
        EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        const std::vector<SubBlock> seen = sub_blocks(*buffers);
        ASSERT_EQ(seen.size(), 2u) << row.name;
        EXPECT_EQ(seen[0].length, 200u) << row.name;
        EXPECT_FLOAT_EQ(seen[0].gain, 0.25f) << row.name;
        EXPECT_EQ(seen[1].start, 200u) << row.name;
        // In the row with values on both sides of the transport, the later listed value, 0.75, is
        // the one that holds from 200 on.
        EXPECT_FLOAT_EQ(seen[1].gain, 0.75f) << row.name;
        EXPECT_TRUE(probe().blocks[1].is_playing) << row.name;
    }
}

TEST_F(ProcessingTest, TransportIsAdvancedToEachSubBlock)
{
    struct Row
    {
        const char* name;
        std::uint32_t flags;
        bool expect_beats;
        double beats_at_split;
        bool expect_seconds;
        double seconds_at_split;
    };
    constexpr std::uint32_t tempo_beats =
        abi::CLAP_TRANSPORT_HAS_TEMPO | abi::CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    // Transport starts at beat 4.0 and second 2.0 at 120 bpm. The split at 24000 frames is 0.5 s,
    // so beats advance by 1 (to 5.0) only when a tempo is given, and seconds advance to 2.5
    // whether or not there is a tempo.
    const Row rows[] = {
        {"tempo and beats", tempo_beats, true, 4.0 + 1.0, false, 0.0},
        {"tempo, beats and seconds", tempo_beats | abi::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, true,
         5.0, true, 2.0 + 0.5},
        {"seconds without tempo", abi::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, false, 0.0, true, 2.5},
        {"beats without tempo stay put", abi::CLAP_TRANSPORT_HAS_BEATS_TIMELINE, true, 4.0, false,
         0.0},
    };
    // One second of audio in one call; max_frames is raised to match so that activation allows it.
    const std::uint32_t frames = 48000;
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated(true, frames);
        auto buffers = stereo_buffers(frames);
        const abi::clap_event_transport transport =
            test_host::make_transport(row.flags | abi::CLAP_TRANSPORT_IS_PLAYING, 4.0, 2.0, 120.0);
        InputEvents events;
        // Gain values at 0 and 24000 force exactly one split, giving the two run_block calls
        // asserted below.
        events.param_value(0, hash_of("gain"), 0.1).param_value(24000, hash_of("gain"), 0.2);
        instance->process(*buffers, &events, nullptr, &transport);
        ASSERT_EQ(probe().run_block_calls.load(), 2u) << row.name;
        const auto& first = probe().blocks[0];
        const auto& second = probe().blocks[1];
        EXPECT_EQ(second.has_beats, row.expect_beats) << row.name;
        EXPECT_EQ(second.has_seconds, row.expect_seconds) << row.name;
        if (row.expect_beats)
        {
            EXPECT_DOUBLE_EQ(first.beats_pos, 4.0) << row.name;
            EXPECT_DOUBLE_EQ(second.beats_pos, row.beats_at_split) << row.name;
        }
        if (row.expect_seconds)
        {
            EXPECT_DOUBLE_EQ(first.seconds_pos, 2.0) << row.name;
            EXPECT_DOUBLE_EQ(second.seconds_pos, row.seconds_at_split) << row.name;
        }
        EXPECT_TRUE(second.is_playing) << row.name;
    }
}

TEST_F(ProcessingTest, BarFieldsComeFromTheHostAtTheStartAndAreDerivedAtASplit)
{
    auto instance = activated(true, 48000);
    auto buffers = stereo_buffers(48000);
    // 4/4 at 120 bpm (2 beats per second), beat 7.0 at the block start, and the host says bar 1
    // starts at beat 4. 12000 samples later is beat 7.5, still bar 1; 30000 samples later is
    // beat 8.25, in bar 2.
    abi::clap_event_transport transport = test_host::make_transport(
        abi::CLAP_TRANSPORT_HAS_TEMPO | abi::CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
            abi::CLAP_TRANSPORT_HAS_TIME_SIGNATURE,
        7.0, 0.0, 120.0);
    // bar_start is in fixed-point beat time, hence the scaling by CLAP_BEATTIME_FACTOR.
    transport.bar_start = static_cast<std::int64_t>(4.0 * abi::CLAP_BEATTIME_FACTOR);
    transport.bar_number = 1;
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.1)
        .param_value(12000, hash_of("gain"), 0.2)
        .param_value(30000, hash_of("gain"), 0.3);
    instance->process(*buffers, &events, nullptr, &transport);
    // Values at 0, 12000 and 30000 give three sub-blocks; the first takes its bar fields from the
    // host and the later two derive theirs from the beat position.
    ASSERT_EQ(probe().run_block_calls.load(), 3u);
    EXPECT_DOUBLE_EQ(probe().blocks[0].bar_start_beats, 4.0);
    EXPECT_EQ(probe().blocks[0].bar_index, 1);
    EXPECT_DOUBLE_EQ(probe().blocks[1].beats_pos, 7.5);
    EXPECT_DOUBLE_EQ(probe().blocks[1].bar_start_beats, 4.0);
    EXPECT_EQ(probe().blocks[1].bar_index, 1);
    EXPECT_DOUBLE_EQ(probe().blocks[2].beats_pos, 8.25);
    // At beat 8.25 one 4-beat bar has passed since beat 4, so the bar start becomes 4 + 4 = 8 and
    // the index goes from 1 to 2.
    EXPECT_DOUBLE_EQ(probe().blocks[2].bar_start_beats, 8.0);
    EXPECT_EQ(probe().blocks[2].bar_index, 2);
}

TEST_F(ProcessingTest, BarFieldsWithoutABeatsTimelineComeFromTheHostFields)
{
    auto instance = activated();
    auto buffers = stereo_buffers(block);
    abi::clap_event_transport transport =
        test_host::make_transport(abi::CLAP_TRANSPORT_HAS_TEMPO, 0.0, 0.0, 90.0);
    transport.bar_start = static_cast<std::int64_t>(12.0 * abi::CLAP_BEATTIME_FACTOR);
    transport.bar_number = 3;
    // No events, so there is one sub-block, and with no beats timeline the host's bar start, bar
    // number and tempo pass through unchanged.
    instance->process(*buffers, nullptr, nullptr, &transport);
    ASSERT_EQ(probe().run_block_calls.load(), 1u);
    EXPECT_FALSE(probe().blocks[0].has_beats);
    EXPECT_DOUBLE_EQ(probe().blocks[0].bar_start_beats, 12.0);
    EXPECT_EQ(probe().blocks[0].bar_index, 3);
    EXPECT_DOUBLE_EQ(probe().blocks[0].bpm, 90.0);
}

TEST_F(ProcessingTest, ResultsBecomeStatusesAndTail)
{
    struct Row
    {
        const char* name;
        test_plugin::ResultKind result;
        std::uint32_t tail_samples;
        abi::clap_process_status status;
        std::uint32_t tail;
    };
    // A tail result maps to CONTINUE with that many samples, KeepRunning to CONTINUE with the
    // largest 32-bit tail, a plain Continue to CONTINUE_IF_NOT_QUIET with no tail, and a failure
    // to ERROR with no tail.
    const Row rows[] = {
        {"continue", test_plugin::ResultKind::Continue, 0, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET,
         0},
        {"tail", test_plugin::ResultKind::TailSamples, 512, abi::CLAP_PROCESS_CONTINUE, 512},
        {"keep running", test_plugin::ResultKind::KeepRunning, 0, abi::CLAP_PROCESS_CONTINUE,
         4294967295u},
        {"failed", test_plugin::ResultKind::Failed, 0, abi::CLAP_PROCESS_ERROR, 0},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = activated();
        // Fetched once per row; the tail is read after process and again after start_processing.
        const auto& tail = extension<abi::clap_plugin_tail>(*instance, abi::CLAP_EXT_TAIL);
        probe().result = row.result;
        probe().tail_samples = row.tail_samples;
        auto buffers = stereo_buffers(block);
        EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status, row.status) << row.name;
        EXPECT_EQ(tail.get(instance->plugin()), row.tail) << row.name;
        // Starting again forgets the last result.
        EXPECT_TRUE(instance->start_processing());
        EXPECT_EQ(tail.get(instance->plugin()), 0u) << row.name;
    }
}

TEST_F(ProcessingTest, AFailureEndsTheCallWithoutOutputEvents)
{
    auto instance = activated();
    // The first run_block call fails; the event at 128 would have given a second call, and the
    // count of one shows that processing stopped there.
    probe().fail_on_call = 1;
    auto buffers = stereo_buffers(block);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.1).param_value(128, hash_of("gain"), 0.2);
    OutputEvents out;
    const auto outcome = instance->process(*buffers, &events, &out);
    EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(probe().run_block_calls.load(), 1u);
    // No output events are pushed once a sub-block has failed.
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(ProcessingTest, MissingOutputBuffersSkipRunBlock)
{
    // One instance serves every row, so clear_blocks rather than renew_probe resets the records
    // between rows.
    auto instance = activated();
    struct Row
    {
        const char* name;
        std::vector<std::uint32_t> outputs;
        bool remove_main_channels;
    };
    const Row rows[] = {
        {"no output buses", {}, false},
        {"main output without channel array", {2, 2, 2}, true},
        {"main output narrower than the layout", {1, 2, 2}, false},
    };
    for (const Row& row : rows)
    {
        probe().clear_blocks();
        // Two stereo inputs (main and sidechain) with each row's output layout, all block frames
        // long.
        AudioBuffers buffers({2, 2}, row.outputs, block);
        if (row.remove_main_channels)
        {
            buffers.remove_output_channels(0);
        }
        EXPECT_EQ(instance->process(buffers, nullptr, nullptr).status,
                  abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET)
            << row.name;
        // In each row the call still reports CONTINUE_IF_NOT_QUIET, yet run_block is never
        // reached, because no usable main output exists.
        EXPECT_EQ(probe().run_block_calls.load(), 0u) << row.name;
    }
}

// A host may leave out auxiliary output ports it does not route anywhere: the plug-in runs
// all the same, writing those ports into memory of its own, and the ports the host gave carry
// their audio.
TEST_F(ProcessingTest, AuxiliaryOutputsWithoutBuffersStillRun)
{
    auto instance = activated();
    struct Row
    {
        const char* name;
        std::vector<std::uint32_t> outputs;
        // Ports given without a channel array.
        std::vector<std::size_t> without_channels;
        // Per auxiliary port, whether the host has its audio.
        std::vector<bool> heard;
    };
    const Row rows[] = {
        {"every port given", {2, 2, 2}, {}, {true, true}},
        {"second auxiliary port left out", {2, 2}, {}, {true, false}},
        {"first auxiliary port without channel array", {2, 2, 2}, {1}, {false, true}},
        {"both auxiliary ports without channel arrays", {2, 2, 2}, {1, 2}, {false, false}},
        {"every auxiliary port left out", {2}, {}, {false, false}},
    };
    for (const Row& row : rows)
    {
        probe().clear_blocks();
        // Input ports stay stereo in each row; only the output side changes.
        AudioBuffers buffers({2, 2}, row.outputs, block);
        for (const std::size_t port : row.without_channels)
        {
            buffers.remove_output_channels(port);
        }
        // Fills the sidechain with 0.25 on the left and -0.25 on the right so that each auxiliary
        // output has a known value to check.
        for (std::uint32_t i = 0; i < block; ++i)
        {
            buffers.input(1, 0)[i] = 0.25f;
            buffers.input(1, 1)[i] = -0.25f;
        }
        const auto outcome = instance->process(buffers, nullptr, nullptr);
        EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET) << row.name;
        // Missing ports are written into the plug-in's own memory without a single allocation
        // during process.
        EXPECT_EQ(outcome.counts.allocations, 0u) << row.name;
        ASSERT_EQ(probe().run_block_calls.load(), 1u) << row.name;
        // The plug-in sees two auxiliary outputs in every row, including rows where the host gave
        // fewer.
        EXPECT_EQ(probe().blocks[0].aux_outputs, 2u) << row.name;
        // The main output carries the gain.
        EXPECT_EQ(buffers.output(0, 0), std::vector<float>(block, probe().blocks[0].gain))
            << row.name;
        // Auxiliary port k carries the sidechain plus k + 1.
        for (std::size_t port = 1; port < row.outputs.size(); ++port)
        {
            for (std::size_t c = 0; c < 2; ++c)
            {
                const float sidechain = c == 0 ? 0.25f : -0.25f;
                // For example, heard port 2 on channel 1 holds -0.25 + 2 = 1.75; a port given
                // without a channel array is expected to read 0.
                const float expected =
                    row.heard[port - 1] ? sidechain + static_cast<float>(port) : 0.0f;
                EXPECT_EQ(buffers.output(port, c), std::vector<float>(block, expected))
                    << row.name << ", port " << port << " channel " << c;
            }
        }
    }
}

TEST_F(ProcessingTest, SidechainAndAuxiliaryOutputsReachThePlugin)
{
    auto instance = activated();
    auto buffers = stereo_buffers(block);
    for (std::uint32_t i = 0; i < block; ++i)
    {
        buffers->input(1, 0)[i] = 0.5f;
        buffers->input(1, 1)[i] = -0.5f;
        // Pre-fills the first auxiliary output with 99 so that the check below fails unless the
        // plug-in overwrites it.
        buffers->output(1, 0)[i] = 99.0f;
    }
    instance->process(*buffers, nullptr, nullptr);
    ASSERT_EQ(probe().run_block_calls.load(), 1u);
    EXPECT_EQ(probe().blocks[0].aux_inputs, 1u);
    EXPECT_EQ(probe().blocks[0].aux_outputs, 2u);
    EXPECT_FLOAT_EQ(probe().blocks[0].sidechain_first, 0.5f);
    // Sidechain plus port number: 0.5 + 1, -0.5 + 1, and on port 2, 0.5 + 2.
    EXPECT_FLOAT_EQ(buffers->output(1, 0)[17], 1.5f);
    EXPECT_FLOAT_EQ(buffers->output(1, 1)[17], 0.5f);
    EXPECT_FLOAT_EQ(buffers->output(2, 0)[255], 2.5f);
}

TEST_F(ProcessingTest, ProcessBeforeActivationFailsAndTheInstanceStaysUsable)
{
    auto instance = create();
    auto buffers = stereo_buffers(block);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.3);
    // Not activated, so process reports ERROR and never reaches run_block.
    EXPECT_EQ(instance->process(*buffers, &events, nullptr).status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(probe().run_block_calls.load(), 0u);
    // The first pass's events were handled before the failure.
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), static_cast<double>(0.3f));
    ASSERT_TRUE(instance->activate(sample_rate, 1, block));
    EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
}

TEST_F(ProcessingTest, DeactivatedInstancesKeepTheirSetup)
{
    auto instance = activated();
    // Deactivates through the raw plugin interface, bypassing the instance wrapper.
    instance->plugin()->deactivate(instance->plugin());
    auto buffers = stereo_buffers(block);
    EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // The call still runs one block after this deactivation.
    EXPECT_EQ(probe().run_block_calls.load(), 1u);
}

TEST_F(ProcessingTest, BadHostDataNeverCrashes)
{
    auto instance = activated();
    auto buffers = stereo_buffers(block);
    const abi::clap_plugin* plugin = instance->plugin();

    // A null process structure is rejected with ERROR.
    EXPECT_EQ(plugin->process(plugin, nullptr), abi::CLAP_PROCESS_ERROR);

    InputEvents events;
    events
        .param_value(0, 0x12345, 0.5)                   // unknown id
        .param_value(10, hash_of("gain"), std::nan("")) // not a number
        .param_value(20, hash_of("gain"), 1e300)        // far out of range
        .raw(30, 0, abi::CLAP_EVENT_PARAM_VALUE)        // header only
        .raw(40, 0, abi::CLAP_EVENT_TRANSPORT)          // header only
        .raw(50, 0, 4242);                              // unknown type
    EXPECT_EQ(instance->process(*buffers, &events, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // The unknown id, the NaN, the header-only events and the unknown type are passed over, while
    // 1e300 leaves gain at 1.0, the top of its range, and the call still succeeds.
    EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 1.0);

    InputEvents no_size;
    no_size.param_value(0, hash_of("gain"), 0.5);
    // An event list without its size callback makes the whole call fail with ERROR.
    no_size.remove_size();
    EXPECT_EQ(instance->process(*buffers, &no_size, nullptr).status, abi::CLAP_PROCESS_ERROR);

    // Still usable afterwards.
    EXPECT_EQ(instance->process(*buffers, nullptr, nullptr).status,
              abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
}

TEST_F(ProcessingTest, ProcessingNeitherAllocatesNorLocksBeyondThePluginMutex)
{
    auto instance = activated();
    const auto& params = extension<abi::clap_plugin_params>(*instance, abi::CLAP_EXT_PARAMS);
    auto buffers = stereo_buffers(block);
    const abi::clap_event_transport transport = test_host::make_transport(
        abi::CLAP_TRANSPORT_HAS_TEMPO | abi::CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
            abi::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | abi::CLAP_TRANSPORT_IS_PLAYING,
        1.0, 0.5, 128.0);
    InputEvents events;
    events.param_value(0, hash_of("gain"), 0.2)
        .param_value(64, hash_of("gain"), 0.3)
        .param_mod(96, hash_of("cutoff"), 0.1)
        .param_value(128, hash_of("cutoff"), 0.4)
        .transport(transport)
        .note(abi::CLAP_EVENT_NOTE_ON, 150, 64)
        .midi(160, 0x90, 64, 90);
    OutputEvents out;
    // Sets the probe's block_latency field to 32 before any pass runs.
    probe().block_latency = 32;
    // Main-thread work posted from here must be queued: this is not the host's main thread.
    host.set_main_thread(std::thread::id());
    // A first flush with no events, made before the counting starts.
    params.flush(instance->plugin(), nullptr, nullptr);

    // Counts only the run_block calls from this loop on, not any made by the flush above.
    std::uint32_t run_blocks_before = probe().run_block_calls.load();
    std::uint64_t allocations = 0;
    std::uint64_t locks = 0;
    for (int pass = 0; pass < 20; ++pass)
    {
        const auto outcome = instance->process(*buffers, &events, &out);
        EXPECT_EQ(outcome.status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        allocations += outcome.counts.allocations;
        locks += outcome.counts.mutex_locks;
        // The parameter flush from the audio thread follows the same rules.
        const auto flush_counts = test_host::count_on_audio_thread(
            [&] { params.flush(instance->plugin(), events.list(), out.list()); });
        allocations += flush_counts.allocations;
        locks += flush_counts.mutex_locks;
    }
    const std::uint32_t run_blocks = probe().run_block_calls.load() - run_blocks_before;
    // Each pass is expected to split into four sub-blocks, 80 in all over the 20 passes.
    EXPECT_EQ(run_blocks, 20u * 4u);
    EXPECT_EQ(allocations, 0u);
    // Allocations are checked always; locks only where the test host can count them.
    if (test_host::counts_malloc_and_locks())
    {
        // Exactly one lock per sub-block, the plug-in's own; the audio-thread flushes add to the
        // tally too, so any lock they took would break the equality.
        EXPECT_EQ(locks, run_blocks);
    }
}

} // namespace
} // namespace clap_tests

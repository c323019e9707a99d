/*
 * Exercises the VST3 wrapper's process path by calling the processor's vtable the way a host
 * would. Each test creates an instance through the fixture and activates it. It then builds a
 * StereoBlock, plus ParameterChanges or a ProcessContext where needed, calls process, and reads
 * back what the probe recorded for each sub-block the test plug-in ran. Table tests take a fresh
 * probe per row, so the run counts and per-block records of one row are checked on their own. Some
 * tests run process on a thread marked as the audio thread, so allocation and lock counts are
 * attributed to it. Latency restarts queued there reach the host only once drain_main_thread runs.
 */
#include "vst3_fixture.hpp"

#include "tests/host/clap/allocation_counter.hpp"

#include <algorithm>
#include <thread>

namespace vst3_tests
{
namespace
{

class Vst3Processing : public Vst3Test
{
protected:
    // Runs `body` on another thread, marked as the audio thread, and waits for it.
    template <typename Body>
    static void on_audio_thread(Body body)
    {
        // The lambda captures `body` by reference, which is valid only because join() returns
        // after the thread ends. A failing ASSERT inside `body` ends only that lambda, not the
        // calling test.
        std::thread thread(
            [&]
            {
                // Marks this thread for the duration of `body`, so
                // test_host::audio_thread_counts() attributes its allocations and mutex locks to
                // the audio thread.
                const test_host::AudioThreadScope audio_thread;
                body();
            });
        thread.join();
    }

    static abi::tresult process(const Instance& instance, abi::ProcessData& data)
    {
        return instance.processor->vtbl->process(instance.processor, &data);
    }

    // These read the fixture's `probe`, not the per-row one returned by fresh_probe(), so they are
    // used only by tests without a case table.
    float gain_at(std::uint32_t block) const { return probe.blocks[block].gain; }
    std::uint32_t samples_at(std::uint32_t block) const { return probe.blocks[block].samples; }
};

TEST_F(Vst3Processing, SplitsTheBlockAtParameterPoints)
{
    const std::uint32_t gain = hash_of("gain");
    struct Point
    {
        abi::int32 offset;
        double value;
    };
    struct Case
    {
        const char* name;
        std::vector<Point> points;
        std::vector<std::uint32_t> sub_blocks;
        std::vector<float> gains;
    };
    // Traced with a 256-sample block and the default gain of 0.5. A point at 64 gives runs of 64
    // and 192 samples. An offset of 300 or -3 is moved to the last sample, giving runs of 255 and
    // 1. A point whose offset is before the previous one's is acted on at the previous offset
    // (128), and its value (0.2) wins there.
    const Case cases[] = {
        {"one point at 64", {{64, 0.9}}, {64, 192}, {0.5f, 0.9f}},
        {"a point at 0 applies before the first sample", {{0, 0.9}}, {256}, {0.9f}},
        {"two points at one offset: the later wins",
         {{64, 0.1}, {64, 0.3}},
         {64, 192},
         {0.5f, 0.3f}},
        {"a point past the end lands on the last sample", {{300, 0.9}}, {255, 1}, {0.5f, 0.9f}},
        {"a negative offset lands on the last sample", {{-3, 0.9}}, {255, 1}, {0.5f, 0.9f}},
        {"points in time order", {{32, 0.1}, {128, 0.2}}, {32, 96, 128}, {0.5f, 0.1f, 0.2f}},
        {"a point earlier than the one before it acts where that one did",
         {{128, 0.1}, {64, 0.2}},
         {128, 128},
         {0.5f, 0.2f}},
    };
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create();
        activate(*instance);
        ParameterChanges changes;
        for (const auto& point : row.points)
        {
            changes.add(gain, point.offset, point.value);
        }
        StereoBlock block(256);
        EXPECT_EQ(process(*instance, block.data(256, &changes)), abi::kResultOk) << row.name;
        // ASSERT rather than EXPECT, so the loop below never indexes past the blocks the probe
        // recorded.
        ASSERT_EQ(probe.run_block_calls.load(), row.sub_blocks.size()) << row.name;
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < row.sub_blocks.size(); ++i)
        {
            EXPECT_EQ(probe.blocks[i].samples, row.sub_blocks[i]) << row.name << " block " << i;
            EXPECT_FLOAT_EQ(probe.blocks[i].gain, row.gains[i]) << row.name << " block " << i;
            // Sub-blocks write straight into the host's buffer at the running offset. For example,
            // the second block of {64, 192} must start at data() + 64.
            EXPECT_EQ(probe.blocks[i].main_data, block.outputs.channel(0, 0).data() + start)
                << row.name << " block " << i;
            start += row.sub_blocks[i];
        }
        // The main output carries the gain each sub-block ran with.
        EXPECT_FLOAT_EQ(block.outputs.channel(0, 0)[255], row.gains.back()) << row.name;
    }
}

// create(false) turns splitting off. Both points are applied before the single 256-sample run, and
// the later value, 0.7, is the one the run sees.
TEST_F(Vst3Processing, WithoutSplittingEveryPointAppliesAtTheStart)
{
    auto instance = create(false);
    activate(*instance);
    ParameterChanges changes;
    changes.add(hash_of("gain"), 0, 0.2);
    changes.add(hash_of("gain"), 128, 0.7);
    StereoBlock block(256);
    EXPECT_EQ(process(*instance, block.data(256, &changes)), abi::kResultOk);
    ASSERT_EQ(probe.run_block_calls.load(), 1U);
    EXPECT_EQ(samples_at(0), 256U);
    EXPECT_FLOAT_EQ(gain_at(0), 0.7f);
}

// With zero samples or no output buses, process answers kResultOk without running the plug-in. The
// point at offset 100 still reaches the parameter, which the controller then reports as 0.9.
TEST_F(Vst3Processing, AppliesPointsWithoutRunningWhenNoAudioRuns)
{
    struct Case
    {
        const char* name;
        abi::int32 samples;
        bool outputs;
    };
    const Case cases[] = {{"no samples", 0, true}, {"no output buses", 256, false}};
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create();
        activate(*instance);
        ParameterChanges changes;
        changes.add(hash_of("gain"), 100, 0.9);
        StereoBlock block(256);
        auto& data = block.data(row.samples, &changes);
        if (!row.outputs)
        {
            // Both the count and the pointer are cleared, so the wrapper has no output array to
            // follow.
            data.numOutputs = 0;
            data.outputs = nullptr;
        }
        EXPECT_EQ(process(*instance, data), abi::kResultOk) << row.name;
        EXPECT_EQ(probe.run_block_calls.load(), 0U) << row.name;
        EXPECT_FLOAT_EQ(
            instance->controller->vtbl->getParamNormalized(instance->controller, hash_of("gain")),
            0.9)
            << row.name;
    }
}

// What activateBus switched off: a sidechain reads silence, an auxiliary output is written into
// the plug-in's own memory and the host's (if it gives any) is left alone, while the buses that
// stay on carry their audio; the main buses are used as given.
TEST_F(Vst3Processing, BusesSwitchedOffAreLeftOutOfTheBlock)
{
    // A value no bus would produce by itself. A buffer still holding 7.0 after process was never
    // written by the wrapper.
    constexpr float untouched = 7.0f;
    constexpr float sidechain[2] = {0.25f, -0.25f};
    struct Case
    {
        const char* name;
        std::vector<abi::int32> inputs_off;
        std::vector<abi::int32> outputs_off;
        // Output buses given without channels.
        std::vector<int> without_channels;
    };
    const Case cases[] = {
        {"every bus on", {}, {}, {}},
        {"sidechain off", {1}, {}, {}},
        {"first auxiliary output off", {}, {1}, {}},
        {"second auxiliary output off and given without channels", {}, {2}, {2}},
        {"both auxiliary outputs off", {}, {1, 2}, {}},
        {"main buses off", {0}, {0}, {}},
        {"an auxiliary output on but given without channels", {}, {}, {1}},
    };
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create();
        auto* component = instance->component;
        // Buses are switched off before activate here; switching them after activation is covered
        // by ASwitchedBusCountsFromTheNextCall.
        for (const abi::int32 bus : row.inputs_off)
        {
            ASSERT_EQ(component->vtbl->activateBus(component, abi::kAudio, abi::kInput, bus, 0),
                      abi::kResultOk)
                << row.name;
        }
        for (const abi::int32 bus : row.outputs_off)
        {
            ASSERT_EQ(component->vtbl->activateBus(component, abi::kAudio, abi::kOutput, bus, 0),
                      abi::kResultOk)
                << row.name;
        }
        activate(*instance);
        StereoBlock block(256);
        block.outputs.fill(untouched);
        for (int c = 0; c < 2; ++c)
        {
            // Input bus 1 is the sidechain. Each channel gets its own constant so the auxiliary
            // outputs show which channel they heard.
            std::fill(block.inputs.channel(1, c).begin(), block.inputs.channel(1, c).end(),
                      sidechain[c]);
        }
        auto& data = block.data(256);
        for (const int bus : row.without_channels)
        {
            data.outputs[bus].numChannels = 0;
            data.outputs[bus].channelBuffers32 = nullptr;
        }
        // Taken before process, so an equal count afterwards shows that switched-off buses needed
        // no allocation on the audio thread.
        const auto before = test_host::audio_thread_counts();
        on_audio_thread([&] { ASSERT_EQ(process(*instance, data), abi::kResultOk); });
        EXPECT_EQ(test_host::audio_thread_counts().allocations, before.allocations) << row.name;
        ASSERT_EQ(probe.run_block_calls.load(), 1U) << row.name;
        // Every main-output sample must equal the gain of the single run, whichever buses are off.
        EXPECT_EQ(block.outputs.channel(0, 0), std::vector<float>(256, probe.blocks[0].gain))
            << row.name;

        const bool sidechain_on =
            std::find(row.inputs_off.begin(), row.inputs_off.end(), 1) == row.inputs_off.end();
        for (int bus = 1; bus <= 2; ++bus)
        {
            const bool on = std::find(row.outputs_off.begin(), row.outputs_off.end(), bus) ==
                            row.outputs_off.end();
            const bool given = std::find(row.without_channels.begin(), row.without_channels.end(),
                                         bus) == row.without_channels.end();
            for (int c = 0; c < 2; ++c)
            {
                // Auxiliary output k carries the sidechain plus k.
                const float heard = (sidechain_on ? sidechain[c] : 0.0f) + static_cast<float>(bus);
                // For example, in "sidechain off", bus 2 channel 0 expects 0 + 2 = 2.0. In "first
                // auxiliary output off", bus 1 keeps 7.0 while bus 2 channel 1 expects -0.25 + 2 =
                // 1.75.
                const float expected = on && given ? heard : untouched;
                EXPECT_EQ(block.outputs.channel(bus, c), std::vector<float>(256, expected))
                    << row.name << ", bus " << bus << " channel " << c;
            }
        }
    }
}

// The host may switch buses while processing: each process call takes them as they are.
TEST_F(Vst3Processing, ASwitchedBusCountsFromTheNextCall)
{
    auto instance = create();
    auto* component = instance->component;
    activate(*instance);
    StereoBlock block(64);
    struct Step
    {
        abi::TBool state;
        float expected;
    };
    // Off, on, off for bus 2. The sidechain input holds silence here, so when bus 2 is on it reads
    // 0 + 2 = 2.0, while bus 1 stays at 0 + 1 = 1.0 throughout.
    for (const Step step : {Step{0, 0.0f}, Step{1, 2.0f}, Step{0, 0.0f}})
    {
        ASSERT_EQ(component->vtbl->activateBus(component, abi::kAudio, abi::kOutput, 2, step.state),
                  abi::kResultOk);
        // Refilled with zeros each step, so a value left from the previous step cannot pass for
        // the switched-off result.
        block.outputs.fill(0.0f);
        on_audio_thread([&] { ASSERT_EQ(process(*instance, block.data(64)), abi::kResultOk); });
        EXPECT_EQ(block.outputs.channel(2, 0), std::vector<float>(64, step.expected))
            << "state " << static_cast<int>(step.state);
        EXPECT_EQ(block.outputs.channel(1, 0), std::vector<float>(64, 1.0f))
            << "state " << static_cast<int>(step.state);
    }
}

// Three queues: a gain point added with the extra flag set, an id the plug-in does not know at
// offset 10, and a cutoff queue at index 2 that null_queue_index turns into a null queue.
TEST_F(Vst3Processing, SkipsWhatTheHostRefusesOrDoesNotKnow)
{
    auto instance = create();
    activate(*instance);
    ParameterChanges changes;
    changes.add(hash_of("gain"), 0, 0.9, true);
    changes.add(12345, 10, 0.3);
    changes.add(hash_of("cutoff"), 0, 0.25);
    changes.null_queue_index = 2;
    StereoBlock block(256);
    EXPECT_EQ(process(*instance, block.data(256, &changes)), abi::kResultOk);
    // The unknown id still splits; nothing else changed.
    ASSERT_EQ(probe.run_block_calls.load(), 2U);
    // The second run still has the default gain of 0.5, so the flagged gain point was never
    // applied.
    EXPECT_FLOAT_EQ(gain_at(1), 0.5f);
    EXPECT_FLOAT_EQ(
        instance->controller->vtbl->getParamNormalized(instance->controller, hash_of("cutoff")),
        probe.params[static_cast<int>(ParamIndex::Cutoff)].default_unit_value());
}

// A host sends one queue per parameter; the wrapper keeps room for as many queues as the plug-in
// has parameters and some more. The points of queues beyond that act at the block's start.
TEST_F(Vst3Processing, QueuesBeyondTheRoomActAtTheStart)
{
    // The test plug-in's parameters and the 16 spare queues.
    constexpr auto queue_room = static_cast<abi::ParamID>(ParamIndex::Count) + 16;
    // Ids counting up from 1000 are unknown to the plug-in. Each gets its own queue ahead of gain,
    // which pushes the gain queue further back in the list.
    constexpr abi::ParamID unknown_id = 1000;
    struct Case
    {
        const char* name;
        abi::ParamID queues_before_gain;
        std::vector<std::uint32_t> sub_blocks;
        std::vector<float> gains;
    };
    // With queue_room - 1 queues before it, gain is the last queue that fits and splits at 64.
    // With queue_room queues before it, gain lies past the room, so its 0.9 applies from sample 0
    // in one 256-sample run.
    const Case cases[] = {
        {"the last queue with room splits", queue_room - 1, {64, 192}, {0.5f, 0.9f}},
        {"the first queue without room acts at the start", queue_room, {256}, {0.9f}},
    };
    for (const auto& row : cases)
    {
        auto& probe = fresh_probe();
        auto instance = create();
        activate(*instance);
        ParameterChanges changes;
        for (abi::ParamID id = unknown_id; id < unknown_id + row.queues_before_gain; ++id)
        {
            changes.add(id, 0, 0.1);
        }
        changes.add(hash_of("gain"), 64, 0.9);
        StereoBlock block(256);
        EXPECT_EQ(process(*instance, block.data(256, &changes)), abi::kResultOk) << row.name;
        ASSERT_EQ(probe.run_block_calls.load(), row.sub_blocks.size()) << row.name;
        for (std::size_t i = 0; i < row.sub_blocks.size(); ++i)
        {
            EXPECT_EQ(probe.blocks[i].samples, row.sub_blocks[i]) << row.name << " block " << i;
            EXPECT_FLOAT_EQ(probe.blocks[i].gain, row.gains[i]) << row.name << " block " << i;
        }
    }
}

// At 48000 Hz and 120 bpm, two beats pass per second. The split at 24000 samples is half a second,
// i.e. one beat, so the second run starts at beat 8 + 1 = 9.
TEST_F(Vst3Processing, AdvancesTheTransportAtASplit)
{
    auto instance = create();
    activate(*instance, 48000.0, 48000);
    abi::ProcessContext context{};
    context.state = abi::kPlaying | abi::kTempoValid | abi::kProjectTimeMusicValid;
    context.tempo = 120.0;
    context.projectTimeMusic = 8.0;
    ParameterChanges changes;
    changes.add(hash_of("gain"), 24000, 0.9);
    StereoBlock block(48000);
    EXPECT_EQ(process(*instance, block.data(48000, &changes, &context)), abi::kResultOk);
    ASSERT_EQ(probe.run_block_calls.load(), 2U);
    EXPECT_TRUE(probe.blocks[0].is_playing);
    EXPECT_DOUBLE_EQ(probe.blocks[0].beats_pos, 8.0);
    EXPECT_DOUBLE_EQ(probe.blocks[1].beats_pos, 9.0);
    EXPECT_DOUBLE_EQ(probe.blocks[1].bpm, 120.0);
}

// The reported tail follows only the latest process result. TailSamples passes its sample count
// through, KeepRunning maps to kInfiniteTail, and Continue maps to kNoTail.
TEST_F(Vst3Processing, ReportsTailFromTheLastResult)
{
    auto instance = create();
    activate(*instance);
    auto* processor = instance->processor;
    StereoBlock block(64);
    struct Case
    {
        test_plugin::ResultKind kind;
        std::uint32_t tail;
        abi::uint32 expected;
    };
    const Case cases[] = {{test_plugin::ResultKind::TailSamples, 480, 480},
                          {test_plugin::ResultKind::KeepRunning, 0, abi::kInfiniteTail},
                          {test_plugin::ResultKind::Continue, 0, abi::kNoTail}};
    for (const auto& row : cases)
    {
        probe.result = row.kind;
        probe.tail_samples = row.tail;
        EXPECT_EQ(process(*instance, block.data(64)), abi::kResultOk);
        EXPECT_EQ(processor->vtbl->getTailSamples(processor), row.expected);
    }
    probe.result = test_plugin::ResultKind::KeepRunning;
    EXPECT_EQ(process(*instance, block.data(64)), abi::kResultOk);
    // setProcessing(1) after a KeepRunning block drops the tail back to kNoTail.
    EXPECT_EQ(processor->vtbl->setProcessing(processor, 1), abi::kResultOk);
    EXPECT_EQ(processor->vtbl->getTailSamples(processor), abi::kNoTail);
    // Only 32-bit samples are accepted; 64-bit is refused with kResultFalse.
    EXPECT_EQ(processor->vtbl->canProcessSampleSize(processor, abi::kSample32), abi::kResultOk);
    EXPECT_EQ(processor->vtbl->canProcessSampleSize(processor, abi::kSample64), abi::kResultFalse);
}

TEST_F(Vst3Processing, AFailedBlockEndsTheCall)
{
    auto instance = create();
    activate(*instance);
    // The first run fails, so the sub-block after the split at 64 never runs. The gain point at 64
    // is not applied either, and the controller still reports 0.5.
    probe.fail_on_call = 1;
    ParameterChanges changes;
    changes.add(hash_of("gain"), 64, 0.9);
    StereoBlock block(256);
    EXPECT_EQ(process(*instance, block.data(256, &changes)), abi::kResultFalse);
    EXPECT_EQ(probe.run_block_calls.load(), 1U);
    EXPECT_FLOAT_EQ(
        instance->controller->vtbl->getParamNormalized(instance->controller, hash_of("gain")), 0.5);
    // The next call works again.
    EXPECT_EQ(process(*instance, block.data(256)), abi::kResultOk);
}

TEST_F(Vst3Processing, StartingProcessingResetsThePlugIn)
{
    auto instance = create();
    activate(*instance);
    // activate leads to one reset. Switching processing off afterwards must not add another.
    EXPECT_EQ(probe.reset_calls.load(), 1);
    EXPECT_EQ(instance->processor->vtbl->setProcessing(instance->processor, 0), abi::kResultOk);
    EXPECT_EQ(probe.reset_calls.load(), 1);
}

TEST_F(Vst3Processing, AFatalErrorIsAnsweredAndTheInstanceStaysUsable)
{
    auto instance = create();
    StereoBlock block(64);
    // No setup yet: a fatal error inside the call.
    EXPECT_EQ(process(*instance, block.data(64)), abi::kInternalError);
    // A null ProcessData is rejected as an argument error before anything else happens.
    EXPECT_EQ(instance->processor->vtbl->process(instance->processor, nullptr),
              abi::kInvalidArgument);
    activate(*instance);
    EXPECT_EQ(process(*instance, block.data(64)), abi::kResultOk);
    EXPECT_EQ(probe.run_block_calls.load(), 1U);
}

// Points at 16, 100 and 200 cut each call into four runs. With lock counting available, each run
// must take exactly one mutex lock, so ten calls give forty.
TEST_F(Vst3Processing, AllocatesNothingAndLocksOnlyThePlugInMutex)
{
    auto instance = create();
    // Initialized with the host context, so the latency report queued by the audio thread has
    // somewhere to go.
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    activate(*instance);
    abi::ProcessContext process_context{};
    process_context.state = abi::kPlaying | abi::kTempoValid | abi::kProjectTimeMusicValid;
    process_context.tempo = 100.0;
    ParameterChanges changes;
    changes.add(hash_of("gain"), 16, 0.1);
    changes.add(hash_of("gain"), 200, 0.2);
    changes.add(hash_of("cutoff"), 100, 0.3);
    StereoBlock block(256);
    probe.block_latency = 12;
    auto& data = block.data(256, &changes, &process_context);
    // One block before counting: the first latency report is not the common path.
    on_audio_thread([&] { ASSERT_EQ(process(*instance, data), abi::kResultOk); });

    const auto before = test_host::audio_thread_counts();
    const std::uint32_t calls_before = probe.run_block_calls.load();
    on_audio_thread(
        [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                ASSERT_EQ(process(*instance, data), abi::kResultOk);
            }
        });
    const auto after = test_host::audio_thread_counts();
    EXPECT_EQ(after.allocations, before.allocations);
    if (test_host::counts_malloc_and_locks())
    {
        EXPECT_EQ(after.mutex_locks - before.mutex_locks,
                  probe.run_block_calls.load() - calls_before);
    }
    // Delivers the latency report queued by the audio thread before the instance is torn down.
    drain_main_thread();
}

TEST_F(Vst3Processing, ALatencyChangeRestartsTheComponentOnce)
{
    auto instance = create();
    ASSERT_EQ(instance->component->vtbl->base.initialize(instance->component, context.unknown()),
              abi::kResultOk);
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    activate(*instance);
    StereoBlock block(64);
    // Three blocks all report 32, yet the host sees a single kLatencyChanged. A restart is asked
    // for only when the value changes.
    probe.block_latency = 32;
    on_audio_thread(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                ASSERT_EQ(process(*instance, block.data(64)), abi::kResultOk);
            }
        });
    // Queued on the audio thread; nothing reached the host yet.
    EXPECT_TRUE(handler.restarts().empty());
    drain_main_thread();
    EXPECT_EQ(handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
    EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 32U);

    // A new value, 48, leads to a second restart after the next drain.
    probe.block_latency = 48;
    on_audio_thread([&] { ASSERT_EQ(process(*instance, block.data(64)), abi::kResultOk); });
    drain_main_thread();
    EXPECT_EQ(handler.restarts(),
              (std::vector<abi::int32>{abi::kLatencyChanged, abi::kLatencyChanged}));
    ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller, nullptr),
              abi::kResultOk);
    // Clearing the handler releases the wrapper's reference, leaving only the test's own.
    EXPECT_EQ(handler.ref_count.load(), 1U);
}

TEST_F(Vst3Processing, AHostProcessingOnItsMainThreadMayReactivateInRestartComponent)
{
    // Some hosts process on their main thread (offline work) and answer a latency change by
    // deactivating and activating the component inside restartComponent: the restart must come
    // once the plug-in lock is free again.
    auto instance = create();
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    activate(*instance);
    std::vector<abi::tresult> reactivation;
    // Deactivating and reactivating inside restartComponent succeeds only if the plug-in lock is
    // no longer held when the restart is delivered.
    handler.on_restart = [&](abi::int32)
    {
        reactivation.push_back(instance->component->vtbl->setActive(instance->component, 0));
        reactivation.push_back(instance->component->vtbl->setActive(instance->component, 1));
    };
    probe.block_latency = 32;
    StereoBlock block(64);
    ParameterChanges changes;
    changes.add(hash_of("gain"), 16, 0.9);
    // Called directly on this thread, not through on_audio_thread, so the restart reaches the host
    // within the process call without any drain.
    EXPECT_EQ(process(*instance, block.data(64, &changes)), abi::kResultOk);
    EXPECT_EQ(handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
    EXPECT_EQ(reactivation, (std::vector<abi::tresult>{abi::kResultOk, abi::kResultOk}));
    EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 32U);

    // The same latency again asks for nothing.
    EXPECT_EQ(process(*instance, block.data(64)), abi::kResultOk);
    EXPECT_EQ(handler.restarts().size(), 1U);
    // The callback is cleared before the handler is detached, since it captures `reactivation` and
    // `instance` by reference.
    handler.on_restart = nullptr;
    ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller, nullptr),
              abi::kResultOk);
}

} // namespace
} // namespace vst3_tests

/*
 * Drives a plug-in instance's VST3 component, processor and controller only through their vtables.
 * It covers bus counts, bus info and bus activation, routing, layout choice through bus
 * arrangements, activation, and saving and loading state through MemoryStream. Each test gets a
 * fresh instance from create() and watches the plug-in side through the fixture's probe. The probe
 * counts configure, reset, load and run calls, records the last setup and layout, and can be told
 * what latency to report or whether configure succeeds. Calls must come in order: setupProcessing
 * before setActive, and a layout chosen while active only counts from the next activation.
 */
#include "vst3_fixture.hpp"

#include <string>

namespace vst3_tests
{
namespace
{

using Vst3Component = Vst3Test;

// std::u16string's pointer constructor reads up to the first zero character, so only the name
// itself is compared, not the rest of the fixed-size field.
std::u16string bus_name(const abi::BusInfo& info)
{
    return std::u16string(info.name);
}

// The instance starts in its first layout: a main and a sidechain audio input, a main and two
// auxiliary outputs, and no event buses. An unknown direction value (7) gives a count of 0, not an
// error.
TEST_F(Vst3Component, PresentsTheFirstLayoutsBuses)
{
    auto instance = create();
    auto* component = instance->component;
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kAudio, abi::kInput), 2);
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kAudio, abi::kOutput), 3);
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kEvent, abi::kInput), 0);
    EXPECT_EQ(component->vtbl->getBusCount(component, abi::kAudio, 7), 0);

    struct Case
    {
        const char* name;
        abi::MediaType type;
        abi::BusDirection direction;
        abi::int32 index;
        abi::tresult result;
        abi::int32 channels;
        std::u16string bus;
        abi::BusType bus_type;
    };
    // Rows that expect an error carry zero and empty values only to fill the struct; their fields
    // are never checked.
    const Case cases[] = {
        {"main input", abi::kAudio, abi::kInput, 0, abi::kResultOk, 2, u"Input", abi::kMain},
        {"sidechain", abi::kAudio, abi::kInput, 1, abi::kResultOk, 2, u"Sidechain Input",
         abi::kAux},
        {"main output", abi::kAudio, abi::kOutput, 0, abi::kResultOk, 2, u"Output", abi::kMain},
        {"second aux output", abi::kAudio, abi::kOutput, 2, abi::kResultOk, 2,
         u"Auxiliary Output 2", abi::kAux},
        {"past the last output", abi::kAudio, abi::kOutput, 3, abi::kInvalidArgument, 0, u"", 0},
        {"negative index", abi::kAudio, abi::kInput, -1, abi::kInvalidArgument, 0, u"", 0},
        {"event bus", abi::kEvent, abi::kInput, 0, abi::kInvalidArgument, 0, u"", 0},
        {"bad direction", abi::kAudio, 2, 0, abi::kInvalidArgument, 0, u"", 0},
    };
    for (const auto& row : cases)
    {
        // Zeroed before each call so that a field the call leaves unwritten cannot pass on a value
        // from an earlier row.
        abi::BusInfo info{};
        EXPECT_EQ(component->vtbl->getBusInfo(component, row.type, row.direction, row.index, &info),
                  row.result)
            << row.name;
        if (row.result == abi::kResultOk)
        {
            EXPECT_EQ(info.channelCount, row.channels) << row.name;
            EXPECT_EQ(bus_name(info), row.bus) << row.name;
            EXPECT_EQ(info.busType, row.bus_type) << row.name;
            EXPECT_EQ(info.direction, row.direction) << row.name;
            // Every bus in this layout is reported as active by default, auxiliary ones included.
            EXPECT_EQ(info.flags, abi::kDefaultActive) << row.name;
        }
    }
    // A null BusInfo pointer is refused rather than dereferenced.
    EXPECT_EQ(component->vtbl->getBusInfo(component, abi::kAudio, abi::kInput, 0, nullptr),
              abi::kInvalidArgument);

    struct Activation
    {
        abi::MediaType type;
        abi::BusDirection direction;
        abi::int32 index;
        abi::TBool state;
        abi::tresult result;
    };
    // Switching buses off and back on, main buses included, succeeds for any index within the
    // layout's counts. Indexes past the end (output 3, input 2), negative indexes, direction 2,
    // event media and media type 5 are refused.
    const Activation activations[] = {
        {abi::kAudio, abi::kOutput, 2, 0, abi::kResultOk},
        {abi::kAudio, abi::kOutput, 2, 1, abi::kResultOk},
        {abi::kAudio, abi::kOutput, 0, 0, abi::kResultOk},
        {abi::kAudio, abi::kInput, 1, 0, abi::kResultOk},
        {abi::kAudio, abi::kInput, 0, 1, abi::kResultOk},
        {abi::kAudio, abi::kOutput, 3, 0, abi::kInvalidArgument},
        {abi::kAudio, abi::kInput, 2, 1, abi::kInvalidArgument},
        {abi::kAudio, abi::kInput, -1, 0, abi::kInvalidArgument},
        {abi::kAudio, 2, 0, 0, abi::kInvalidArgument},
        {abi::kEvent, abi::kInput, 0, 0, abi::kInvalidArgument},
        {5, abi::kInput, 0, 1, abi::kInvalidArgument},
    };
    for (const auto& row : activations)
    {
        EXPECT_EQ(
            component->vtbl->activateBus(component, row.type, row.direction, row.index, row.state),
            row.result)
            << "media " << row.type << ", direction " << row.direction << ", bus " << row.index;
    }
}

// Only the main input has a route: its channel n goes to channel n of output bus 0.
TEST_F(Vst3Component, RoutesMainInputChannelsToTheSameOutputChannels)
{
    auto instance = create();
    auto* component = instance->component;
    abi::RoutingInfo in{abi::kAudio, 0, 1};
    // Filled with 9s so the checks below show which fields getRoutingInfo writes.
    abi::RoutingInfo out{9, 9, 9};
    EXPECT_EQ(component->vtbl->getRoutingInfo(component, &in, &out), abi::kResultOk);
    EXPECT_EQ(out.mediaType, abi::kAudio);
    EXPECT_EQ(out.busIndex, 0);
    EXPECT_EQ(out.channel, 1);

    abi::RoutingInfo sidechain{abi::kAudio, 1, 0};
    out = {9, 9, 9};
    // The sidechain has no route, so the answer is kResultFalse. The bus and channel are still
    // overwritten with 0, so a host must check the result before using them.
    EXPECT_EQ(component->vtbl->getRoutingInfo(component, &sidechain, &out), abi::kResultFalse);
    EXPECT_EQ(out.busIndex, 0);
    EXPECT_EQ(out.channel, 0);
    EXPECT_EQ(component->vtbl->getRoutingInfo(component, nullptr, &out), abi::kInvalidArgument);
}

TEST_F(Vst3Component, BusArrangementsPickTheFirstMatchingLayout)
{
    auto instance = create();
    auto* processor = instance->processor;
    // Starts at 0 so that the stereo value read back can only come from the call.
    abi::SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, abi::kInput, 0, &arrangement),
              abi::kResultOk);
    EXPECT_EQ(arrangement, abi::kSpeakerArrStereo);

    // The mono layout has no sidechain and no auxiliary outputs.
    abi::SpeakerArrangement mono_in[] = {abi::kSpeakerArrMono};
    abi::SpeakerArrangement mono_out[] = {abi::kSpeakerArrMono};
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, mono_in, 1, mono_out, 1),
              abi::kResultOk);
    // Choosing the mono layout drops the sidechain, so the input count falls from 2 to 1.
    EXPECT_EQ(instance->component->vtbl->getBusCount(instance->component, abi::kAudio, abi::kInput),
              1);
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, abi::kOutput, 0, &arrangement),
              abi::kResultOk);
    EXPECT_EQ(arrangement, abi::kSpeakerArrMono);

    // Back to the first: the sidechain's requested width plays no part in the choice, but the
    // layout does not give the mono sidechain asked for, so the answer is kResultFalse and the
    // host reads back the stereo one.
    abi::SpeakerArrangement stereo_in[] = {abi::kSpeakerArrStereo, abi::kSpeakerArrMono};
    abi::SpeakerArrangement stereo_out[] = {abi::kSpeakerArrStereo, abi::kSpeakerArrStereo,
                                            abi::kSpeakerArrStereo};
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, stereo_in, 2, stereo_out, 3),
              abi::kResultFalse);
    // The first layout came back, restoring the sidechain, even though the call answered
    // kResultFalse.
    EXPECT_EQ(instance->component->vtbl->getBusCount(instance->component, abi::kAudio, abi::kInput),
              2);
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, abi::kInput, 1, &arrangement),
              abi::kResultOk);
    EXPECT_EQ(arrangement, abi::kSpeakerArrStereo);
    // Asked exactly as the layout reports it: kResultOk.
    stereo_in[1] = abi::kSpeakerArrStereo;
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, stereo_in, 2, stereo_out, 3),
              abi::kResultOk);

    // No layout has stereo main buses without a sidechain: refused, layout unchanged.
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, stereo_in, 1, stereo_out, 3),
              abi::kResultFalse);
    // After a refused request the count is still 2: the previous layout stays in force.
    EXPECT_EQ(instance->component->vtbl->getBusCount(instance->component, abi::kAudio, abi::kInput),
              2);

    // Pointer and count are checked before any layout matching; a null array is refused even with
    // a count of 0, and so is a negative count.
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, nullptr, 0, stereo_out, 1),
              abi::kInvalidArgument);
    EXPECT_EQ(processor->vtbl->setBusArrangements(processor, stereo_in, -1, stereo_out, 1),
              abi::kInvalidArgument);
    // Output index 3 is one past the three outputs, and direction 5 is neither input nor output.
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, abi::kOutput, 3, &arrangement),
              abi::kInvalidArgument);
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, 5, 0, &arrangement),
              abi::kInvalidArgument);
    EXPECT_EQ(processor->vtbl->getBusArrangement(processor, abi::kOutput, 0, nullptr),
              abi::kInvalidArgument);
}

// setActive fails until setupProcessing has run, and it fails whenever the plug-in's configure
// refuses.
TEST_F(Vst3Component, ActivationNeedsASetupAndASuccessfulConfigure)
{
    auto instance = create();
    auto* component = instance->component;
    // Without a setup, activation fails before configure is ever reached.
    EXPECT_EQ(component->vtbl->setActive(component, 1), abi::kResultFalse);
    EXPECT_EQ(probe.configure_calls.load(), 0);

    // The latency configure reports is what getLatencySamples returns once activation has run
    // configure.
    probe.configure_latency = 128;
    ASSERT_EQ(setup(*instance, 44100.0, 512, abi::kOffline), abi::kResultOk);
    EXPECT_EQ(component->vtbl->setActive(component, 1), abi::kResultOk);
    EXPECT_EQ(probe.configure_calls.load(), 1);
    EXPECT_EQ(probe.last_setup.sample_rate, 44100.0f);
    EXPECT_EQ(probe.last_setup.max_block, 512U);
    EXPECT_EQ(probe.last_setup.mode, vorn::RunMode::Offline);
    // The setup passes only a maximum block size, so no minimum is forwarded.
    EXPECT_FALSE(probe.last_setup.min_block.has_value());
    EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 128U);

    // A refused configure fails the activation but its latency is still taken over.
    probe.configure_answer = false;
    probe.configure_latency = 64;
    EXPECT_EQ(component->vtbl->setActive(component, 1), abi::kResultFalse);
    // The new latency of 64 is reported even though this activation failed.
    EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 64U);
    // Deactivating after a failed activation still answers kResultOk.
    EXPECT_EQ(component->vtbl->setActive(component, 0), abi::kResultOk);

    // Any process mode outside the three known ones, here 7, is treated as live.
    const std::pair<abi::int32, vorn::RunMode> modes[] = {{abi::kRealtime, vorn::RunMode::Live},
                                                          {abi::kPrefetch, vorn::RunMode::Prefetch},
                                                          {abi::kOffline, vorn::RunMode::Offline},
                                                          {7, vorn::RunMode::Live}};
    probe.configure_answer = true;
    for (const auto& [mode, expected] : modes)
    {
        // No deactivation happens between passes: each pass sets up and activates again, and each
        // activation runs configure, so last_setup holds that pass's mode.
        ASSERT_EQ(setup(*instance, 48000.0, 256, mode), abi::kResultOk);
        EXPECT_EQ(component->vtbl->setActive(component, 1), abi::kResultOk);
        EXPECT_EQ(probe.last_setup.mode, expected) << mode;
    }
    EXPECT_EQ(instance->processor->vtbl->setupProcessing(instance->processor, nullptr),
              abi::kInvalidArgument);
}

TEST_F(Vst3Component, StateRoundTripsThroughAStream)
{
    auto instance = create();
    auto* controller = instance->controller;
    // Parameters are addressed by hash_of their names, as in the state's JSON keys.
    const std::uint32_t gain = hash_of("gain");
    const std::uint32_t steps = hash_of("steps");
    ASSERT_EQ(controller->vtbl->setParamNormalized(controller, gain, 0.75), abi::kResultOk);
    ASSERT_EQ(controller->vtbl->setParamNormalized(controller, steps, 0.8), abi::kResultOk);

    MemoryStream saved;
    ASSERT_EQ(instance->component->vtbl->getState(instance->component, saved.stream()),
              abi::kResultOk);
    // The whole state goes out in one write. The reference count is back at 1, so any reference
    // the component takes on the stream is released.
    EXPECT_EQ(saved.write_calls, 1);
    EXPECT_EQ(saved.ref_count.load(), 1U);
    EXPECT_EQ(saved.text().front(), '{');
    // The state is a JSON document; gain saved at normalized 0.75 appears as an f32 of 0.75.
    EXPECT_NE(saved.text().find("\"gain\":{\"f32\":0.75}"), std::string::npos) << saved.text();

    // Loaded into a fresh instance from a stream positioned after some other data.
    auto other = create();
    MemoryStream load("HEADER" + saved.text());
    // Position 6 is just past "HEADER", so setState must read from the stream's current position,
    // not from its start.
    load.position = 6;
    ASSERT_EQ(other->component->vtbl->setState(other->component, load.stream()), abi::kResultOk);
    EXPECT_EQ(load.ref_count.load(), 1U);
    EXPECT_FLOAT_EQ(other->controller->vtbl->getParamNormalized(other->controller, gain), 0.75);
    EXPECT_FLOAT_EQ(other->controller->vtbl->getParamNormalized(other->controller, steps), 0.8);
    // Only the loaded instance's setState counts here, so load_fields ran exactly once.
    EXPECT_EQ(probe.load_fields_calls.load(), 1);
}

// Each bad stream is refused with kResultFalse and leaves no partial change: gain keeps its
// default of 0.5 and the stream's reference count is balanced.
TEST_F(Vst3Component, BadStreamsAreRefusedAndChangeNothing)
{
    auto instance = create();
    MemoryStream good;
    ASSERT_EQ(instance->component->vtbl->getState(instance->component, good.stream()),
              abi::kResultOk);

    struct Case
    {
        const char* name;
        std::string contents;
        bool fail_tell = false;
        bool fail_seek = false;
        bool fail_read = false;
        // Makes a read report that many bytes fewer than the stream holds.
        abi::int32 short_read_by = 0;
    };
    // Missing trailing fields take the struct's defaults, so each failure row sets only its own
    // flag after the contents.
    const Case cases[] = {
        {"empty", ""},
        {"not json", "not json"},
        {"truncated", good.text().substr(0, good.text().size() / 2)},
        {"tell fails", good.text(), true},
        {"seek fails", good.text(), false, true},
        {"read fails", good.text(), false, false, true},
        {"ends one byte early", good.text(), false, false, false, 1},
    };
    const std::uint32_t gain = hash_of("gain");
    for (const auto& row : cases)
    {
        MemoryStream stream(row.contents);
        stream.fail_tell = row.fail_tell;
        stream.fail_seek = row.fail_seek;
        stream.fail_read = row.fail_read;
        stream.short_read_by = row.short_read_by;
        EXPECT_EQ(instance->component->vtbl->setState(instance->component, stream.stream()),
                  abi::kResultFalse)
            << row.name;
        EXPECT_EQ(stream.ref_count.load(), 1U) << row.name;
        EXPECT_FLOAT_EQ(instance->controller->vtbl->getParamNormalized(instance->controller, gain),
                        0.5)
            << row.name;
    }
    // Null streams are refused in both directions.
    EXPECT_EQ(instance->component->vtbl->setState(instance->component, nullptr),
              abi::kInvalidArgument);
    EXPECT_EQ(instance->component->vtbl->getState(instance->component, nullptr),
              abi::kInvalidArgument);

    // Still usable.
    MemoryStream again(good.text());
    // A good stream is still taken after all the failures, so no failed load left the component in
    // a broken state.
    EXPECT_EQ(instance->component->vtbl->setState(instance->component, again.stream()),
              abi::kResultOk);
}

// With a setup in place, a loaded state runs configure, and resets the plug-in only when configure
// accepts.
TEST_F(Vst3Component, LoadingAStateWithASetupReconfigures)
{
    auto instance = create();
    MemoryStream saved;
    ASSERT_EQ(instance->component->vtbl->getState(instance->component, saved.stream()),
              abi::kResultOk);
    ASSERT_EQ(setup(*instance, 48000.0, 256), abi::kResultOk);
    MemoryStream load(saved.text());
    EXPECT_EQ(instance->component->vtbl->setState(instance->component, load.stream()),
              abi::kResultOk);
    // No activation happened here, so this single configure call comes from setState.
    EXPECT_EQ(probe.configure_calls.load(), 1);
    EXPECT_EQ(probe.reset_calls.load(), 1);

    probe.configure_answer = false;
    MemoryStream refused(saved.text());
    EXPECT_EQ(instance->component->vtbl->setState(instance->component, refused.stream()),
              abi::kResultFalse);
    EXPECT_EQ(probe.configure_calls.load(), 2);
    // When configure refuses, setState answers kResultFalse and no reset follows.
    EXPECT_EQ(probe.reset_calls.load(), 1);
}

TEST_F(Vst3Component, LoadingKeepsThePluginConfiguredForTheActivatedLayout)
{
    // A layout chosen while active takes effect at the next activation; a state loaded in between
    // must not configure the plug-in for it while process still lays the host's buffers out for
    // the activated one.
    auto instance = create();
    auto* processor = instance->processor;
    auto* component = instance->component;
    // The stereo first layout is the one activated; the mono choice below comes while the instance
    // is active.
    activate(*instance);
    abi::SpeakerArrangement mono_in[] = {abi::kSpeakerArrMono};
    abi::SpeakerArrangement mono_out[] = {abi::kSpeakerArrMono};
    ASSERT_EQ(processor->vtbl->setBusArrangements(processor, mono_in, 1, mono_out, 1),
              abi::kResultOk);
    MemoryStream saved;
    ASSERT_EQ(component->vtbl->getState(component, saved.stream()), abi::kResultOk);
    MemoryStream load(saved.text());
    EXPECT_EQ(component->vtbl->setState(component, load.stream()), abi::kResultOk);
    // One configure call comes from activation and one from the load. The load configured for the
    // activated stereo layout (2 main output channels), not the pending mono one.
    EXPECT_EQ(probe.configure_calls.load(), 2);
    EXPECT_EQ(probe.last_layout_main_out.load(), 2u);

    StereoBlock block(64);
    EXPECT_EQ(processor->vtbl->process(processor, &block.data(64)), abi::kResultOk);
    ASSERT_EQ(probe.run_block_calls.load(), 1u);
    // process still lays out the host's buffers for two channels, matching what the load
    // configured.
    EXPECT_EQ(probe.blocks[0].channels, 2u);

    // The next activation takes the chosen layout, and so does a state loaded after it.
    ASSERT_EQ(processor->vtbl->setProcessing(processor, 0), abi::kResultOk);
    ASSERT_EQ(component->vtbl->setActive(component, 0), abi::kResultOk);
    ASSERT_EQ(component->vtbl->setActive(component, 1), abi::kResultOk);
    EXPECT_EQ(probe.last_layout_main_out.load(), 1u);
    MemoryStream again(saved.text());
    EXPECT_EQ(component->vtbl->setState(component, again.stream()), abi::kResultOk);
    // A load after that activation configures for mono, the layout now in force.
    EXPECT_EQ(probe.last_layout_main_out.load(), 1u);
}

} // namespace
} // namespace vst3_tests

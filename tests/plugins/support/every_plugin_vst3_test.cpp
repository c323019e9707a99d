// What every plug-in of the suite must do alike as a VST3 host sees it: keep its whole state
// through the state stream, and process every parameter change in every layout it offers
// without allocating on the audio thread.

#include "vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::ParameterChanges;
using vorn::testing::Vst3PluginFixture;

// One plug-in under test: name labels its test instances and failure output, path is the VST3
// bundle every fixture of that instance loads.
struct Bundle
{
    const char* name;
    const char* path;
};

// Lets gtest print the parameter of a failing test as the plug-in's name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Bundle& bundle)
{
    return out << bundle.name;
}

// Each entry gives one instance of every TEST_P below, named after its name field by the generator
// at the end.
const Bundle bundles[] = {
    {"Crossover", CROSSOVER_VST3},       {"Dunmarrowel", DUNMARROWEL_VST3},
    {"Glossomber", GLOSSOMBER_VST3},     {"Kestrabound", KESTRABOUND_VST3},
    {"Quorvantilla", QUORVANTILLA_VST3}, {"Velthorine", VELTHORINE_VST3},
};

class EveryPluginVst3 : public ::testing::TestWithParam<Bundle>
{
};

// A value away from the default for parameter `index`, different for neighbouring parameters.
double changed_value(std::size_t index)
{
    // Values stay in [0, 1): index 0 gives 0.37, 1 gives 0.66, 2 gives 0.95, 3 gives fmod(1.24,
    // 1.0) = 0.24, so neighbours always differ.
    return std::fmod(0.37 + 0.29 * static_cast<double>(index), 1.0);
}

TEST_P(EveryPluginVst3, StateStreamRestoresEveryParameterInAFreshInstance)
{
    Vst3PluginFixture original(GetParam().path);
    // Taken before any change, so that the saved state can be shown to differ from what a fresh
    // instance writes.
    const std::string default_state = original.save_state();
    const std::vector<abi::ParameterInfo> infos = original.parameters();
    ASSERT_FALSE(infos.empty());
    // Kept after the loop to read back the values the original actually holds, which may be
    // rounded or snapped rather than what changed_value asked for.
    auto* controller = original.controller();
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        const abi::ParameterInfo& info = infos[index];
        ASSERT_EQ(controller->vtbl->setParamNormalized(controller, info.id, changed_value(index)),
                  abi::kResultOk);
        // A stepped parameter may snap back onto its default: take the far end then.
        if (controller->vtbl->getParamNormalized(controller, info.id) ==
            info.defaultNormalizedValue)
        {
            // A default below the middle goes to 1.0, otherwise to 0.0: a default of 0.2 ends at
            // 1.0, one of 0.8 at 0.0.
            controller->vtbl->setParamNormalized(controller, info.id,
                                                 info.defaultNormalizedValue < 0.5 ? 1.0 : 0.0);
        }
    }
    const std::string saved = original.save_state();
    // The stream must begin with '{'; the whole stream is printed when it does not.
    ASSERT_EQ(saved.front(), '{') << saved;
    EXPECT_NE(saved, default_state);

    Vst3PluginFixture restored(GetParam().path);
    ASSERT_EQ(restored.load_state(saved), abi::kResultOk);
    for (const abi::ParameterInfo& info : infos)
    {
        // The expectation is the original's read-back value, so a plug-in that quantises still
        // passes as long as the restored instance quantises the same way.
        const double expected = controller->vtbl->getParamNormalized(controller, info.id);
        EXPECT_EQ(restored.controller()->vtbl->getParamNormalized(restored.controller(), info.id),
                  expected)
            << vorn::testing::utf8_of(info.title);
        // Each parameter must really have moved away from its default, else the round trip could
        // pass on defaults alone.
        EXPECT_NE(expected, info.defaultNormalizedValue) << vorn::testing::utf8_of(info.title);
    }
    // Nothing is lost or added on the way, persisted fields included.
    EXPECT_EQ(restored.save_state(), saved);

    // The same state loaded into an active instance reconfigures it: it reports the latency of
    // an instance activated with that state, and tells the host once when that is new.
    Vst3PluginFixture active(GetParam().path);
    ASSERT_TRUE(active.activate(48000.0, 256));
    // Drained before the snapshots below, so that latency and restart notices caused by activation
    // itself are not charged to load_state.
    active.drain_main_thread();
    const std::uint32_t latency_before = active.latency();
    // What the handler had received before the load; afterwards the list must equal this plus
    // exactly one kLatencyChanged when the latency moved, and nothing more otherwise.
    std::vector<abi::int32> restarts = active.restarts();
    ASSERT_EQ(active.load_state(saved), abi::kResultOk);
    EXPECT_EQ(active.save_state(), saved);
    // restored holds the same state but is activated only now, so its latency is the one the
    // reconfigured active instance must report.
    ASSERT_TRUE(restored.activate(48000.0, 256));
    EXPECT_EQ(active.latency(), restored.latency());
    active.drain_main_thread();
    if (active.latency() != latency_before)
    {
        restarts.push_back(abi::kLatencyChanged);
    }
    EXPECT_EQ(active.restarts(), restarts);
}

TEST_P(EveryPluginVst3, ProcessesEveryParameterChangeInEveryLayoutWithoutAllocating)
{
    constexpr int block = 256;
    // A fresh fixture per layout, so the mono run inherits neither state nor arrangement from the
    // stereo run.
    for (const abi::SpeakerArrangement width : {abi::kSpeakerArrStereo, abi::kSpeakerArrMono})
    {
        Vst3PluginFixture fixture(GetParam().path);
        const std::string layout = width == abi::kSpeakerArrMono ? "mono" : "stereo";
        // Every bus of a direction gets the same width; only the bus counts come from the default
        // layout.
        const std::vector<abi::SpeakerArrangement> inputs(fixture.bus_widths(abi::kInput).size(),
                                                          width);
        const std::vector<abi::SpeakerArrangement> outputs(fixture.bus_widths(abi::kOutput).size(),
                                                           width);
        if (fixture.set_bus_arrangements(inputs, outputs) != abi::kResultOk)
        {
            // Every plug-in processes stereo; mono only where it offers it.
            ASSERT_EQ(width, abi::kSpeakerArrMono);
            continue;
        }
        ASSERT_TRUE(fixture.activate(48000.0, block)) << layout;
        // Sized after the arrangement is accepted, so in mono each bus has one channel.
        auto audio = fixture.audio(block);
        const std::vector<abi::ParameterInfo> infos = fixture.parameters();
        // Counts every call of run, so the sine input continues across blocks instead of
        // restarting at each one.
        std::size_t blocks = 0;
        auto run = [&](ParameterChanges* changes, const std::string& what)
        {
            for (int bus = 0; bus < audio->input_count(); ++bus)
            {
                for (int channel = 0; channel < audio->input_channels(bus); ++channel)
                {
                    for (int i = 0; i < block; ++i)
                    {
                        // Sample 10 of the third block (blocks = 2) gives t = 2 * 256 + 10 = 522.
                        const auto t = static_cast<float>(blocks * block + i);
                        audio->input(bus, channel)[i] =
                            0.4f * std::sin(0.021f * t + static_cast<float>(channel + 2 * bus));
                    }
                }
            }
            ++blocks;
            const auto outcome = fixture.process(*audio, block, changes);
            EXPECT_EQ(outcome.result, abi::kResultOk) << layout << ": " << what;
            EXPECT_EQ(outcome.allocations, 0U) << layout << ": " << what;
            for (int bus = 0; bus < audio->output_count(); ++bus)
            {
                for (int channel = 0; channel < audio->output_channels(bus); ++channel)
                {
                    for (const float sample : audio->output(bus, channel))
                    {
                        // An ASSERT inside the lambda leaves only the lambda; the test goes on
                        // with the next block, with the failure recorded.
                        ASSERT_TRUE(std::isfinite(sample)) << layout << ": " << what;
                    }
                }
            }
        };
        run(nullptr, "first block");
        // Each parameter to both ends and back inside one block, then a block at rest.
        for (const abi::ParameterInfo& info : infos)
        {
            const std::string title = vorn::testing::utf8_of(info.title);
            ParameterChanges changes;
            // Full scale at sample 0, zero at 90 and the default at 180, all within one 256-sample
            // block, so the plug-in must follow jumps mid-block.
            changes.add(info.id, 0, 1.0);
            changes.add(info.id, 90, 0.0);
            changes.add(info.id, 180, info.defaultNormalizedValue);
            run(&changes, title);
            // A block without changes, to check the plug-in settles cleanly after the jumps.
            run(nullptr, title + ", next block");
        }
        // Every parameter at once, away from its default.
        ParameterChanges all;
        for (std::size_t index = 0; index < infos.size(); ++index)
        {
            // Changes are spread 7 samples apart: parameter 3 changes at sample 21.
            all.add(infos[index].id, static_cast<abi::int32>(index * 7), changed_value(index));
        }
        run(&all, "every parameter");
        // Quiet blocks let smoothing and tails run out while allocations and finite output are
        // still checked.
        for (int rest = 0; rest < 4; ++rest)
        {
            run(nullptr, "after every parameter");
        }
        // Runs what the plug-in queued for the main thread before the fixture is destroyed.
        fixture.drain_main_thread();
    }
}

TEST_P(EveryPluginVst3, ProcessesAgainAfterTheHostSwitchesLayoutAndRate)
{
    constexpr int block = 256;
    Vst3PluginFixture fixture(GetParam().path);
    // Read once from the default layout; arrange gives every bus of both directions the same
    // width.
    const std::size_t input_buses = fixture.bus_widths(abi::kInput).size();
    const std::size_t output_buses = fixture.bus_widths(abi::kOutput).size();
    auto arrange = [&](abi::SpeakerArrangement width)
    {
        return fixture.set_bus_arrangements(
            std::vector<abi::SpeakerArrangement>(input_buses, width),
            std::vector<abi::SpeakerArrangement>(output_buses, width));
    };
    // A plug-in without a mono layout stays in stereo and only changes its rate.
    const bool offers_mono = arrange(abi::kSpeakerArrMono) == abi::kResultOk;
    struct Step
    {
        abi::SpeakerArrangement width;
        double sample_rate;
    };
    // Each step changes width, rate or both; without mono every step is stereo and only the rate
    // changes.
    const Step steps[] = {{abi::kSpeakerArrStereo, 48000.0},
                          {abi::kSpeakerArrMono, 44100.0},
                          {abi::kSpeakerArrStereo, 96000.0},
                          {abi::kSpeakerArrMono, 48000.0}};
    std::size_t blocks = 0;
    for (const Step& step : steps)
    {
        const abi::SpeakerArrangement width = offers_mono ? step.width : abi::kSpeakerArrStereo;
        const std::string what = (width == abi::kSpeakerArrMono ? "mono at " : "stereo at ") +
                                 std::to_string(static_cast<int>(step.sample_rate));
        ASSERT_EQ(arrange(width), abi::kResultOk) << what;
        ASSERT_TRUE(fixture.activate(step.sample_rate, block)) << what;
        auto audio = fixture.audio(block);
        float loudest = 0.0f;
        // Twelve blocks per step; blocks keeps counting across steps, so the input phase never
        // restarts.
        for (int b = 0; b < 12; ++b, ++blocks)
        {
            for (int channel = 0; channel < audio->input_channels(0); ++channel)
            {
                for (int i = 0; i < block; ++i)
                {
                    const auto t = static_cast<float>(blocks * block + i);
                    // Only the first input bus receives the sine.
                    audio->input(0, channel)[i] = 0.4f * std::sin(0.021f * t);
                }
            }
            const auto outcome = fixture.process(*audio, block);
            ASSERT_EQ(outcome.result, abi::kResultOk) << what;
            EXPECT_EQ(outcome.allocations, 0U) << what;
            for (int bus = 0; bus < audio->output_count(); ++bus)
            {
                for (int channel = 0; channel < audio->output_channels(bus); ++channel)
                {
                    for (const float sample : audio->output(bus, channel))
                    {
                        ASSERT_TRUE(std::isfinite(sample)) << what;
                        // The loudest magnitude over every output bus and channel of the step,
                        // checked against 0.01 below with an input peak of 0.4.
                        loudest = std::max(loudest, std::fabs(sample));
                    }
                }
            }
        }
        // Some output carries sound again (the crossover's bands, never its main output).
        EXPECT_GT(loudest, 0.01f) << what;
        // Processing and activation are switched off before the next step's arrangement and setup.
        fixture.deactivate();
        fixture.drain_main_thread();
    }
}

TEST_P(EveryPluginVst3, EveryDisplayedTextReadsBackAsTheSameValue)
{
    Vst3PluginFixture fixture(GetParam().path);
    for (const abi::ParameterInfo& info : fixture.parameters())
    {
        const std::string title = vorn::testing::utf8_of(info.title);
        // Both ends, an interior point and the default.
        for (const double shown : {0.0, 0.3, info.defaultNormalizedValue, 1.0})
        {
            const std::string text = fixture.value_text(info.id, shown);
            const std::optional<double> read = fixture.value_from_text(info.id, text);
            ASSERT_TRUE(read.has_value()) << title << ": \"" << text << "\"";
            // Compared as text, not number: a stepped or rounded display may read back to another
            // normalised value that still shows the same.
            EXPECT_EQ(fixture.value_text(info.id, *read), text) << title << " at " << shown;
        }
        // The units the host shows beside the number are accepted too.
        const std::string with_units =
            fixture.value_text(info.id, 1.0) + vorn::testing::utf8_of(info.units);
        EXPECT_TRUE(fixture.value_from_text(info.id, with_units).has_value())
            << title << ": \"" << with_units << "\"";
        // A lone "?" must be refused by every parameter.
        EXPECT_FALSE(fixture.value_from_text(info.id, "?").has_value()) << title;
    }
}

// Names each instance after the bundle, so a failing case shows which plug-in failed.
INSTANTIATE_TEST_SUITE_P(Bundles, EveryPluginVst3, ::testing::ValuesIn(bundles),
                         [](const ::testing::TestParamInfo<Bundle>& info)
                         { return std::string(info.param.name); });

} // namespace

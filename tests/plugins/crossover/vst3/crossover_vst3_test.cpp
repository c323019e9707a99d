// Crossover as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace crossover
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::ParameterChanges;
using vorn::testing::utf8_of;
using vorn::testing::Vst3Audio;
using vorn::testing::Vst3PluginFixture;

// Block length used by the single-block tests and for activation.
constexpr int BLOCK = 512;
// Number of band output buses; output bus 0 is the main one.
constexpr int BANDS = 5;

abi::ParamID id(const char* text)
{
    return Vst3PluginFixture::id(text);
}

// The right channel is the same sine shifted by 7 samples, so the channels differ. The phase
// restarts at sample 0 on every call.
void fill_sine(Vst3Audio& audio)
{
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float>& input = audio.input(0, c);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            input[i] = std::sin(0.05f * static_cast<float>(i + 7 * c));
        }
    }
}

bool silent(const std::vector<float>& samples)
{
    // Silent means every sample is exactly zero.
    return samples == std::vector<float>(samples.size(), 0.0f);
}

TEST(CrossoverVst3, FactoryAndClassInformation)
{
    vorn::testing::expect_vst3_class_info(CROSSOVER_VST3,
                                          {"Crossover", "CrossoverQnck...", "Fx|Tools", "0.1.0"});
}

TEST(CrossoverVst3, ParametersWithTheirTexts)
{
    Vst3PluginFixture fixture(CROSSOVER_VST3);
    const auto infos = fixture.parameters();
    const char* const ids[] = {"bandcnt", "xov1fq", "xov2fq", "xov3fq", "xov4fq", "xovtyp"};
    const char* const titles[] = {"Band Count",  "Crossover 1", "Crossover 2",
                                  "Crossover 3", "Crossover 4", "Type"};
    // Exactly six parameters, in the order the ids and titles are listed.
    ASSERT_EQ(infos.size(), std::size(ids));
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        EXPECT_EQ(infos[index].id, id(ids[index])) << ids[index];
        EXPECT_EQ(utf8_of(infos[index].title), titles[index]);
    }
    // A step count of 3 gives four band counts (2 to 5); a step count of 1 gives the two types.
    EXPECT_EQ(infos[0].stepCount, 3);
    EXPECT_EQ(infos[5].stepCount, 1);
    EXPECT_EQ(fixture.value_text("xov1fq", 0.0), "40 Hz");
    EXPECT_EQ(fixture.value_text("xovtyp", 0.0), "LR24");
    EXPECT_EQ(fixture.value_text("xovtyp", 1.0), "LR24 (LP)");
    EXPECT_EQ(fixture.value_text("bandcnt", 1.0), "5");
}

TEST(CrossoverVst3, OneInputAndSixNamedOutputBuses)
{
    Vst3PluginFixture fixture(CROSSOVER_VST3);
    // One stereo input bus, and six stereo output buses: the main one plus five bands.
    ASSERT_EQ(fixture.bus_widths(abi::kInput), std::vector<int>{2});
    ASSERT_EQ(fixture.bus_widths(abi::kOutput), std::vector<int>(1 + BANDS, 2));
    const abi::BusInfo input = fixture.bus_info(abi::kInput, 0);
    EXPECT_EQ(utf8_of(input.name), "Input");
    EXPECT_EQ(input.busType, abi::kMain);
    const abi::BusInfo main = fixture.bus_info(abi::kOutput, 0);
    EXPECT_EQ(utf8_of(main.name), "The Void");
    EXPECT_EQ(main.busType, abi::kMain);
    for (int band = 1; band <= BANDS; ++band)
    {
        const abi::BusInfo info = fixture.bus_info(abi::kOutput, band);
        EXPECT_EQ(utf8_of(info.name), "Band " + std::to_string(band));
        EXPECT_EQ(info.busType, abi::kAux);
        EXPECT_EQ(info.flags, abi::kDefaultActive);
    }
    // The one layout only.
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrStereo}, {abi::kSpeakerArrStereo}),
              abi::kResultFalse);
}

TEST(CrossoverVst3, BandsBeyondTheBandCountAndTheMainOutputStaySilent)
{
    for (int count = 2; count <= BANDS; ++count)
    {
        Vst3PluginFixture fixture(CROSSOVER_VST3);
        // The band count maps linearly onto normalized values: 2 → 0, 3 → 1/3, 4 → 2/3, 5 → 1.
        ASSERT_EQ(fixture.set_normalized("bandcnt", (count - 2) / 3.0), abi::kResultOk);
        ASSERT_TRUE(fixture.activate(48000.0, BLOCK));
        auto audio = fixture.audio(BLOCK);
        fill_sine(*audio);
        const auto outcome = fixture.process(*audio, BLOCK);
        ASSERT_EQ(outcome.result, abi::kResultOk) << count;
        // The audio callback must not allocate.
        EXPECT_EQ(outcome.allocations, 0U) << count;
        for (int c = 0; c < 2; ++c)
        {
            // The main output is silent for every band count.
            EXPECT_TRUE(silent(audio->output(0, c))) << count;
            for (int band = 1; band <= BANDS; ++band)
            {
                // A band is silent exactly when its number is above the band count.
                EXPECT_EQ(silent(audio->output(band, c)), band > count)
                    << count << " bands, band " << band << " channel " << c;
            }
        }
        // The default type reports no latency.
        EXPECT_EQ(fixture.latency(), 0U);
    }
}

TEST(CrossoverVst3, SwitchingTheTypeReportsItsLatencyOnceWithoutAllocating)
{
    Vst3PluginFixture fixture(CROSSOVER_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, BLOCK));
    auto audio = fixture.audio(BLOCK);
    fill_sine(*audio);
    ASSERT_EQ(fixture.process(*audio, BLOCK).result, abi::kResultOk);
    // Running queued main-thread work makes any restart request visible before the check.
    fixture.drain_main_thread();
    EXPECT_EQ(fixture.latency(), 0U);
    EXPECT_TRUE(fixture.restarts().empty());

    struct Case
    {
        double type;
        std::uint32_t latency;
    };
    // Switching to the linear-phase type reports 3072 samples of latency; switching back reports
    // 0.
    const Case cases[] = {{1.0, 3072}, {0.0, 0}};
    std::vector<abi::int32> restarts;
    for (const Case& c : cases)
    {
        ParameterChanges change;
        change.add(id("xovtyp"), 0, c.type);
        fill_sine(*audio);
        // The type change arrives at sample offset 0 of this block.
        auto outcome = fixture.process(*audio, BLOCK, &change);
        ASSERT_EQ(outcome.result, abi::kResultOk) << c.type;
        EXPECT_EQ(outcome.allocations, 0U) << c.type;
        // The new latency is already reported after the block that carries the change.
        EXPECT_EQ(fixture.latency(), c.latency) << c.type;
        for (int block = 0; block < 8; ++block)
        {
            fill_sine(*audio);
            outcome = fixture.process(*audio, BLOCK);
            ASSERT_EQ(outcome.result, abi::kResultOk) << c.type;
            EXPECT_EQ(outcome.allocations, 0U) << c.type << " block " << block;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE(silent(audio->output(0, ch))) << c.type;
            EXPECT_FALSE(silent(audio->output(1, ch))) << c.type;
            // Bus 3 stays silent under the default band count, so band 3 lies above that count.
            EXPECT_TRUE(silent(audio->output(3, ch))) << c.type;
        }
        fixture.drain_main_thread();
        // Each switch adds exactly one latency-changed restart to the list, which the next line
        // checks in full.
        restarts.push_back(abi::kLatencyChanged);
        EXPECT_EQ(fixture.restarts(), restarts) << c.type;
    }
}

// How the host hands over the band outputs it switched off.
enum class OffBuses
{
    // The switched-off buses are given with zero channels.
    WithoutChannels,
    // The switched-off buses keep their buffers; the plug-in must leave them untouched.
    WithMemory,
    // Not at all: the host gives fewer output buses (only for the upper bands).
    LeftOut,
};

// Blocks long enough together to get past the linear-phase type's 3072 samples of latency.
constexpr int RUN_BLOCK = 1024;
// 4 · 1024 = 4096 samples, more than the 3072 of latency.
constexpr int RUN_BLOCKS = 4;
// Sentinel outside the sine's [-1, 1] range, written before each block so any write by the plug-in
// shows.
constexpr float UNTOUCHED = 7.0f;

// Per output bus and channel, everything the host got in a run; for a bus switched off with
// memory, whether the plug-in left that memory alone throughout.
struct BandRun
{
    // outputs[bus][channel] holds the samples of every block, joined in order.
    std::vector<std::vector<std::vector<float>>> outputs =
        std::vector<std::vector<std::vector<float>>>(1 + BANDS, std::vector<std::vector<float>>(2));
    bool off_memory_untouched = true;
};

// Sets the band count and type, switches off the listed buses, activates, shapes the host buffers
// as given describes, then runs RUN_BLOCKS blocks of a continuous sine.
BandRun run_bands(int band_count, double type, const std::vector<int>& off, OffBuses given)
{
    Vst3PluginFixture fixture(CROSSOVER_VST3);
    EXPECT_EQ(fixture.set_normalized("bandcnt", (band_count - 2) / 3.0), abi::kResultOk);
    EXPECT_EQ(fixture.set_normalized("xovtyp", type), abi::kResultOk);
    for (const int bus : off)
    {
        EXPECT_EQ(fixture.activate_bus(abi::kOutput, bus, false), abi::kResultOk);
    }
    EXPECT_TRUE(fixture.activate(48000.0, RUN_BLOCK));
    auto audio = fixture.audio(RUN_BLOCK);
    switch (given)
    {
    case OffBuses::WithoutChannels:
        for (const int bus : off)
        {
            audio->remove_output_channels(bus);
        }
        break;
    case OffBuses::WithMemory:
        break;
    case OffBuses::LeftOut:
        // Gives only the buses below the first switched-off one. With {3, 4, 5} off, buses 0 to 2
        // are given; with none off, all six are.
        audio->give_outputs(off.empty() ? 1 + BANDS : off.front());
        break;
    }
    BandRun run;
    for (int block = 0; block < RUN_BLOCKS; ++block)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::vector<float>& input = audio->input(0, c);
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                // The block offset keeps the sine continuous across blocks.
                input[i] = std::sin(0.05f * static_cast<float>(block * RUN_BLOCK + i + 7 * c));
            }
            for (int bus = 0; bus <= BANDS; ++bus)
            {
                std::fill(audio->output(bus, c).begin(), audio->output(bus, c).end(), UNTOUCHED);
            }
        }
        const auto outcome = fixture.process(*audio, RUN_BLOCK);
        EXPECT_EQ(outcome.result, abi::kResultOk);
        EXPECT_EQ(outcome.allocations, 0U);
        for (int bus = 0; bus <= BANDS; ++bus)
        {
            const bool is_off = std::find(off.begin(), off.end(), bus) != off.end();
            for (int c = 0; c < 2; ++c)
            {
                const std::vector<float>& out = audio->output(bus, c);
                run.outputs[bus][c].insert(run.outputs[bus][c].end(), out.begin(), out.end());
                // Only buses switched off with memory are checked for the sentinel; the other
                // modes have no memory there to check.
                if (is_off && given == OffBuses::WithMemory)
                {
                    run.off_memory_untouched = run.off_memory_untouched &&
                                               out == std::vector<float>(out.size(), UNTOUCHED);
                }
            }
        }
    }
    return run;
}

// A host switches off the band outputs it does not route (activateBus) and then hands them over
// without channels, with memory, or not at all: the main output and every band still on carry,
// sample for sample, what they carry with every bus given.
TEST(CrossoverVst3, BandOutputsSwitchedOffLeaveTheOthersAsTheyWere)
{
    struct Pattern
    {
        const char* name;
        std::vector<int> off;
        OffBuses given;
    };
    const Pattern patterns[] = {
        {"upper three off without channels", {3, 4, 5}, OffBuses::WithoutChannels},
        {"upper three off and left out", {3, 4, 5}, OffBuses::LeftOut},
        {"a middle one off with memory", {3}, OffBuses::WithMemory},
        {"the first off without channels", {1}, OffBuses::WithoutChannels},
        {"every band off with memory", {1, 2, 3, 4, 5}, OffBuses::WithMemory},
        {"every band off and left out", {1, 2, 3, 4, 5}, OffBuses::LeftOut},
    };
    for (const int band_count : {2, 5})
    {
        for (const double type : {0.0, 1.0})
        {
            // The reference run keeps every bus on and gives every buffer.
            const BandRun reference = run_bands(band_count, type, {}, OffBuses::WithMemory);
            // The test drives the bands it compares.
            ASSERT_FALSE(silent(reference.outputs[band_count][0])) << band_count << " " << type;
            for (const Pattern& pattern : patterns)
            {
                const std::string where = std::string(pattern.name) + ", " +
                                          std::to_string(band_count) + " bands, type " +
                                          std::to_string(type);
                const BandRun run = run_bands(band_count, type, pattern.off, pattern.given);
                EXPECT_TRUE(run.off_memory_untouched) << where;
                for (int bus = 0; bus <= BANDS; ++bus)
                {
                    // Switched-off buses are left out of the comparison; only the buses still on
                    // must match.
                    if (std::find(pattern.off.begin(), pattern.off.end(), bus) != pattern.off.end())
                    {
                        continue;
                    }
                    for (int c = 0; c < 2; ++c)
                    {
                        EXPECT_EQ(run.outputs[bus][c], reference.outputs[bus][c])
                            << where << ", bus " << bus << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(CrossoverVst3, StateStoresTheTypeById)
{
    Vst3PluginFixture fixture(CROSSOVER_VST3);
    // The type is saved by its string id, and the default is "lr24".
    EXPECT_NE(fixture.save_state().find(R"("xovtyp":{"string":"lr24"})"), std::string::npos)
        << fixture.save_state();
    ASSERT_EQ(fixture.set_normalized("xovtyp", 1.0), abi::kResultOk);
    const std::string saved = fixture.save_state();
    EXPECT_NE(saved.find(R"("xovtyp":{"string":"lr24-lp"})"), std::string::npos) << saved;

    // Loaded into an active instance, the linear-phase type brings its latency at once.
    Vst3PluginFixture other(CROSSOVER_VST3);
    ASSERT_TRUE(other.activate(48000.0, BLOCK));
    other.drain_main_thread();
    // The state is loaded into an already active instance.
    ASSERT_EQ(other.load_state(saved), abi::kResultOk);
    EXPECT_EQ(other.normalized("xovtyp"), 1.0);
    // The linear-phase latency is reported straight after the load, without any processing.
    EXPECT_EQ(other.latency(), 3072U);
    other.drain_main_thread();
    // Exactly one latency-changed restart follows from the load.
    EXPECT_EQ(other.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
}

} // namespace
} // namespace crossover

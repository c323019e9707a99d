// Quorvantilla as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorvantilla
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::ParameterChanges;
using vorn::testing::utf8_of;
using vorn::testing::Vst3Audio;
using vorn::testing::Vst3PluginFixture;

abi::ParamID id(const char* text)
{
    return Vst3PluginFixture::id(text);
}

// Window sizes 2^6 .. 2^15 and overlaps 2^2 .. 2^5 as normalised values.
double window_value(int order)
{
    // Order 6 maps to 0 and order 15 to 1 in ninths; for example order 12 gives (12 - 6) / 9 ≈
    // 0.667, and order 11 gives 5/9.
    return (order - 6) / 9.0;
}

double overlap_value(int order)
{
    // Order 2 maps to 0 and order 5 to 1 in thirds; for example order 4 gives 2/3.
    return (order - 2) / 3.0;
}

// A sine on every main input channel that continues from block to block; the sidechain stays
// silent.
void fill_sine(Vst3Audio& audio, std::size_t block, int samples)
{
    for (int c = 0; c < audio.input_channels(0); ++c)
    {
        for (int i = 0; i < samples; ++i)
        {
            // t counts samples from the start of the run rather than the block, so the phase
            // carries on; block 2 of 256 samples at i = 10 gives t = 522.
            const auto t = static_cast<float>(block * static_cast<std::size_t>(samples) + i);
            // Channel 0 gets amplitude 0.5 and every other channel 0.25, so the channels of a
            // stereo bus differ.
            audio.input(0, c)[i] = (c == 0 ? 0.5f : 0.25f) * std::sin(0.13f * t);
        }
    }
}

TEST(QuorvantillaVst3, FactoryAndClassInformation)
{
    // Expects the factory's class entry to carry exactly these four fields for the plugin.
    vorn::testing::expect_vst3_class_info(
        QUORVANTILLA_VST3, {"Quorvantilla", "QuorvantillaQnck", "Fx|Dynamics|Spectral", "0.4.3"});
}

TEST(QuorvantillaVst3, TheSidechainIsTheSecondInputBus)
{
    Vst3PluginFixture fixture(QUORVANTILLA_VST3);
    // Before any arrangement is set, there are two stereo inputs (main and sidechain) and one
    // stereo output.
    ASSERT_EQ(fixture.bus_widths(abi::kInput), (std::vector<int>{2, 2}));
    ASSERT_EQ(fixture.bus_widths(abi::kOutput), std::vector<int>{2});
    const abi::BusInfo main = fixture.bus_info(abi::kInput, 0);
    EXPECT_EQ(utf8_of(main.name), "Input");
    EXPECT_EQ(main.busType, abi::kMain);
    const abi::BusInfo sidechain = fixture.bus_info(abi::kInput, 1);
    EXPECT_EQ(utf8_of(sidechain.name), "Sidechain Input");
    EXPECT_EQ(sidechain.busType, abi::kAux);
    EXPECT_EQ(fixture.bus_arrangement(abi::kInput, 0), abi::kSpeakerArrStereo);

    // Mono is chosen by the main buses; the sidechain's requested width plays no part in the
    // choice. As the sidechain is not the stereo one asked for, the answer is kResultFalse, and
    // what the host reads back is the layout's own mono sidechain.
    ASSERT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrMono, abi::kSpeakerArrStereo},
                                           {abi::kSpeakerArrMono}),
              abi::kResultFalse);
    // Even though the request was answered with kResultFalse, the mono layout was applied,
    // sidechain included.
    EXPECT_EQ(fixture.bus_arrangement(abi::kInput, 1), abi::kSpeakerArrMono);
    // Both input buses now have one channel each.
    EXPECT_EQ(fixture.bus_widths(abi::kInput), (std::vector<int>{1, 1}));
    EXPECT_EQ(utf8_of(fixture.bus_info(abi::kInput, 1).name), "Sidechain Input");
    // Asked as the layouts report themselves, each is confirmed.
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrStereo, abi::kSpeakerArrStereo},
                                           {abi::kSpeakerArrStereo}),
              abi::kResultOk);
    // The stereo request was accepted, so both inputs are back to two channels.
    EXPECT_EQ(fixture.bus_widths(abi::kInput), (std::vector<int>{2, 2}));
    // An all-mono request matches a layout as it reports itself, so it is confirmed.
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrMono, abi::kSpeakerArrMono},
                                           {abi::kSpeakerArrMono}),
              abi::kResultOk);
    // Every layout has a sidechain.
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrStereo}, {abi::kSpeakerArrStereo}),
              abi::kResultFalse);
    // The rejected request without a sidechain left the previously applied all-mono layout in
    // place.
    EXPECT_EQ(fixture.bus_arrangement(abi::kOutput, 0), abi::kSpeakerArrMono);
}

TEST(QuorvantillaVst3, TheParameterGroupsAreFiveUnits)
{
    Vst3PluginFixture fixture(QUORVANTILLA_VST3);
    struct Unit
    {
        abi::UnitID id;
        abi::UnitID parent;
        std::string name;
    };
    // Units in the order the host reads them; downwards and upwards are nested under compressors,
    // whose id is 1.
    const Unit expected[] = {{1, abi::kRootUnitId, "compressors"},
                             {2, 1, "downwards"},
                             {3, 1, "upwards"},
                             {4, abi::kRootUnitId, "global"},
                             {5, abi::kRootUnitId, "threshold"}};
    const auto units = fixture.units();
    // Asserted rather than expected, so the loop below never indexes past the expected array.
    ASSERT_EQ(units.size(), std::size(expected));
    for (std::size_t index = 0; index < units.size(); ++index)
    {
        EXPECT_EQ(units[index].id, expected[index].id) << index;
        EXPECT_EQ(units[index].parentUnitId, expected[index].parent) << index;
        EXPECT_EQ(utf8_of(units[index].name), expected[index].name) << index;
        EXPECT_EQ(units[index].programListId, abi::kNoProgramListId) << index;
    }

    // Each parameter in the unit of its group, in the order the host sees them.
    const auto infos = fixture.parameters();
    ASSERT_EQ(infos.size(), 20U);
    // Six global, six threshold, four upwards and four downwards parameters; the 20 entries match
    // the count asserted above.
    const abi::UnitID unit_of[] = {4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 2, 2, 2, 2};
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        EXPECT_EQ(infos[index].unitId, unit_of[index]) << utf8_of(infos[index].title);
    }
    // Index 12 is the first parameter of the upwards unit.
    EXPECT_EQ(infos[12].id, id("upwards_threshold_offset"));
    EXPECT_EQ(utf8_of(infos[12].title), "Upwards Offset");
    EXPECT_EQ(infos[19].id, id("downwards_knee"));
    EXPECT_EQ(utf8_of(infos[19].title), "Downwards Knee");
    // The top of a list parameter's normalised range is its last choice. For the window, 1.0 is
    // order 15, which is 32768 samples.
    EXPECT_EQ(fixture.value_text("thresh_mode", 1.0), "Sidechain Compression");
    EXPECT_EQ(fixture.value_text("stft_window", 1.0), "32768");
}

TEST(QuorvantillaVst3, ReportsTheWindowAsLatencyAndProcessesBothLayoutsWithoutAllocating)
{
    for (const abi::SpeakerArrangement width : {abi::kSpeakerArrStereo, abi::kSpeakerArrMono})
    {
        // A label used only in failure messages.
        const char* layout = width == abi::kSpeakerArrMono ? "mono" : "stereo";
        Vst3PluginFixture fixture(QUORVANTILLA_VST3);
        ASSERT_EQ(fixture.set_bus_arrangements({width, width}, {width}), abi::kResultOk);
        // 48 kHz with blocks of at most 256 samples.
        ASSERT_TRUE(fixture.activate(48000.0, 256));
        EXPECT_EQ(fixture.latency(), 2048U) << layout;
        auto audio = fixture.audio(256);
        float loudest = 0.0f;
        // Sixteen blocks of 256 make 4096 samples, twice the latency, so the last eight blocks
        // have to carry signal.
        for (std::size_t block = 0; block < 16; ++block)
        {
            fill_sine(*audio, block, 256);
            const auto outcome = fixture.process(*audio, 256);
            ASSERT_EQ(outcome.result, abi::kResultOk) << layout;
            EXPECT_EQ(outcome.allocations, 0U) << layout << " block " << block;
            for (std::size_t i = 0; i < 256; ++i)
            {
                const float sample = std::abs(audio->output(0, 0)[i]);
                // The first window of output is the silence the rings started with.
                if (block * 256 + i < 2048)
                {
                    ASSERT_LT(sample, 1e-6f) << layout << " block " << block << " sample " << i;
                }
                loudest = std::max(loudest, sample);
            }
        }
        // The threshold sits well below the 0.5 input amplitude, so it only shows that the signal
        // came through.
        EXPECT_GT(loudest, 0.1f) << layout;
    }
}

TEST(QuorvantillaVst3, AWindowSizeChangeWhileProcessingReportsTheLatencyOnce)
{
    Vst3PluginFixture fixture(QUORVANTILLA_VST3);
    ASSERT_TRUE(fixture.activate(48000.0, 256));
    // Any restarts from activation are drained first so they form the baseline.
    fixture.drain_main_thread();
    std::vector<abi::int32> restarts = fixture.restarts();
    auto audio = fixture.audio(256);
    std::size_t block = 0;
    struct Case
    {
        int order;
        abi::int32 offset;
    };
    // A change later in the block takes effect from its sample on, in the same call.
    const Case cases[] = {{12, 0}, {6, 100}, {15, 255}, {11, 0}};
    for (const Case& c : cases)
    {
        ParameterChanges change;
        change.add(id("stft_window"), c.offset, window_value(c.order));
        fill_sine(*audio, block++, 256);
        const auto outcome = fixture.process(*audio, 256, &change);
        ASSERT_EQ(outcome.result, abi::kResultOk) << c.order;
        EXPECT_EQ(outcome.allocations, 0U) << c.order;
        // The latency follows the new order within the same call, even for a change at sample 255;
        // for example order 12 gives 4096.
        EXPECT_EQ(fixture.latency(), 1U << c.order);
        fixture.drain_main_thread();
        // Each window change must add exactly one kLatencyChanged to the restart list.
        restarts.push_back(abi::kLatencyChanged);
        EXPECT_EQ(fixture.restarts(), restarts) << c.order;

        fill_sine(*audio, block++, 256);
        // A following block without a change must not add another restart.
        ASSERT_EQ(fixture.process(*audio, 256).result, abi::kResultOk);
        fixture.drain_main_thread();
        EXPECT_EQ(fixture.restarts(), restarts) << c.order;
    }
}

TEST(QuorvantillaVst3, EveryWindowSizeAndOverlapProcessesWithoutAllocating)
{
    // Each block is 2048 samples, so up to order 11 a window fits in one block.
    constexpr int block = 2048;
    for (const abi::SpeakerArrangement width : {abi::kSpeakerArrStereo, abi::kSpeakerArrMono})
    {
        Vst3PluginFixture fixture(QUORVANTILLA_VST3);
        ASSERT_EQ(fixture.set_bus_arrangements({width, width}, {width}), abi::kResultOk);
        ASSERT_TRUE(fixture.activate(48000.0, block));
        auto audio = fixture.audio(block);
        std::size_t count = 0;
        for (int window = 6; window <= 15; ++window)
        {
            for (int overlap = 2; overlap <= 5; ++overlap)
            {
                ParameterChanges change;
                change.add(id("stft_window"), 0, window_value(window));
                change.add(id("stft_overlap"), 0, overlap_value(overlap));
                // For order 15 this gives 1 + 32768 / 2048 = 17, and the loop below runs 18
                // blocks. For order 6 it gives 1 + 0 = 1 and two blocks, so more than one full
                // window always passes.
                const int blocks = 1 + (1 << window) / block;
                for (int b = 0; b <= blocks; ++b)
                {
                    fill_sine(*audio, count++, block);
                    // The changes arrive only with the first block of each combination; the rest
                    // run with the settings unchanged.
                    const auto outcome = fixture.process(*audio, block, b == 0 ? &change : nullptr);
                    ASSERT_EQ(outcome.result, abi::kResultOk) << window << " " << overlap;
                    EXPECT_EQ(outcome.allocations, 0U)
                        << (width == abi::kSpeakerArrMono ? "mono" : "stereo") << ", window 2^"
                        << window << ", overlap 2^" << overlap << ", block " << b;
                    for (const float sample : audio->output(0, 0))
                    {
                        // Only channel 0 of the output is checked, for NaN or infinity.
                        ASSERT_TRUE(std::isfinite(sample)) << window << " " << overlap;
                    }
                }
            }
        }
        // Empties the main-thread queue that the window changes filled before the fixture goes out
        // of scope.
        fixture.drain_main_thread();
    }
}

TEST(QuorvantillaVst3, StateKeepsModeKeysAndEditorFields)
{
    Vst3PluginFixture fixture(QUORVANTILLA_VST3);
    // The state of a fresh instance, holding only default values.
    const std::string saved = fixture.save_state();
    // Keys are matched exactly as stored. Editor fields hold JSON text as string values, which is
    // why their inner quotes are escaped.
    for (const char* part :
         {R"("thresh_mode":{"string":"internal"})", R"("tresh_global":{"f32":-12.0})",
          R"("fields":{"editor-mode":"\"analyzer-visible\"",)"
          R"("editor-state":"{\"scale_factor\":1.0}"}})"})
    {
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\nin " << saved;
    }

    // Loading while active re-runs configure: a new window size is reported as latency, once.
    Vst3PluginFixture other(QUORVANTILLA_VST3);
    ASSERT_TRUE(other.activate(48000.0, 256));
    other.drain_main_thread();
    std::vector<abi::int32> restarts = other.restarts();
    // This state sets the window to order 12, switches the mode, and replaces both editor fields.
    const std::string changed =
        R"({"version":"0.4.3","params":{"stft_window":{"i32":12},)"
        R"("thresh_mode":{"string":"sidechain_compress"}},)"
        R"("fields":{"editor-mode":"\"collapsed\"","editor-state":"{\"scale_factor\":1.5}"}})";
    ASSERT_EQ(other.load_state(changed), abi::kResultOk);
    // Order 12 gives a latency of 2^12 = 4096 samples, set during the load call itself.
    EXPECT_EQ(other.latency(), 4096U);
    other.drain_main_thread();
    restarts.push_back(abi::kLatencyChanged);
    // The load adds exactly one latency restart to the baseline.
    EXPECT_EQ(other.restarts(), restarts);
    EXPECT_EQ(other.normalized("thresh_mode"), 1.0);
    // Saving again must give back the loaded mode, window and editor fields unchanged.
    const std::string resaved = other.save_state();
    for (const char* part :
         {R"("thresh_mode":{"string":"sidechain_compress"})", R"("stft_window":{"i32":12})",
          R"("fields":{"editor-mode":"\"collapsed\"",)"
          R"("editor-state":"{\"scale_factor\":1.5}"}})"})
    {
        EXPECT_NE(resaved.find(part), std::string::npos) << part << "\nin " << resaved;
    }
}

} // namespace
} // namespace quorvantilla

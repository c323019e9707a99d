// Dunmarrowel as a VST3 host sees it: factory and class information, then one instance driven
// through the ABI.

#include "tests/plugins/support/vst3_class_info.hpp"
#include "tests/plugins/support/vst3_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmarrowel
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using vorn::testing::utf8_of;
using vorn::testing::Vst3PluginFixture;

// The class information read from the bundle must match these four strings, including the category
// string and the version.
TEST(DunmarrowelVst3, FactoryAndClassInformation)
{
    vorn::testing::expect_vst3_class_info(
        DUNMARROWEL_VST3,
        {"Dunmarrowel", "Dunmarrowel.Qnck", "Fx|Dynamics|Distortion|Pain", "0.1.0"});
}

// Both parameters must be continuous (stepCount 0) and sit in the root unit, in the order output
// then powah.
TEST(DunmarrowelVst3, ParametersWithTheirTexts)
{
    Vst3PluginFixture fixture(DUNMARROWEL_VST3);
    const auto infos = fixture.parameters();
    ASSERT_EQ(infos.size(), 2U);
    struct Expected
    {
        const char* id;
        const char* title;
        const char* units;
    };
    // The unit strings are separate from the value texts. The dB unit carries a leading space.
    const Expected expected[] = {{"output", "Output Gain", " dB"}, {"powah", "WIN HARDER", "%"}};
    for (std::size_t index = 0; index < infos.size(); ++index)
    {
        EXPECT_EQ(infos[index].id, Vst3PluginFixture::id(expected[index].id));
        EXPECT_EQ(utf8_of(infos[index].title), expected[index].title);
        EXPECT_EQ(utf8_of(infos[index].units), expected[index].units);
        EXPECT_EQ(infos[index].stepCount, 0);
        EXPECT_EQ(infos[index].unitId, abi::kRootUnitId);
    }
    // Here value_text returns the bare number, while the unit comes from the parameter's `units`
    // field.
    EXPECT_EQ(infos[0].defaultNormalizedValue, 0.0);
    EXPECT_EQ(fixture.value_text("output", 0.0), "-24.00");
    EXPECT_EQ(fixture.value_text("output", 1.0), "0.00");
    EXPECT_EQ(fixture.value_text("powah", 1.0), "100");
    EXPECT_EQ(fixture.value_text("powah", 0.0), "0");
}

// Each layout gets a fresh fixture. After the arrangement is set, both buses must report it back,
// and activation at 48 kHz with 256-frame blocks must succeed.
TEST(DunmarrowelVst3, BothLayoutsSquareTheInputWithoutAllocating)
{
    struct Layout
    {
        const char* name;
        abi::SpeakerArrangement arrangement;
        int channels;
    };
    const Layout layouts[] = {{"mono", abi::kSpeakerArrMono, 1},
                              {"stereo", abi::kSpeakerArrStereo, 2}};
    // The default output gain is -24 dB.
    constexpr float gain = 0.063095726f;
    for (const Layout& layout : layouts)
    {
        Vst3PluginFixture fixture(DUNMARROWEL_VST3);
        ASSERT_EQ(fixture.set_bus_arrangements({layout.arrangement}, {layout.arrangement}),
                  abi::kResultOk)
            << layout.name;
        EXPECT_EQ(fixture.bus_arrangement(abi::kInput, 0), layout.arrangement) << layout.name;
        EXPECT_EQ(fixture.bus_arrangement(abi::kOutput, 0), layout.arrangement) << layout.name;
        ASSERT_TRUE(fixture.activate(48000.0, 256)) << layout.name;
        auto audio = fixture.audio(256);
        // The fixture's buffers must follow the negotiated width, so the mono case has no second
        // channel to fill.
        ASSERT_EQ(audio->input_channels(0), layout.channels) << layout.name;
        for (std::size_t i = 0; i < 256; ++i)
        {
            audio->input(0, 0)[i] = i % 2 == 0 ? 0.01f : -0.3f;
            if (layout.channels == 2)
            {
                audio->input(0, 1)[i] = i % 3 == 0 ? -0.2f : 0.5f;
            }
        }
        const auto outcome = fixture.process(*audio, 256);
        EXPECT_EQ(outcome.result, abi::kResultOk) << layout.name;
        // No allocations may happen inside process in either layout.
        EXPECT_EQ(outcome.allocations, 0U) << layout.name;
        for (std::size_t i = 0; i < 256; ++i)
        {
            // The default powah is 0, so each output is plus or minus the default gain, exactly.
            ASSERT_EQ(audio->output(0, 0)[i], i % 2 == 0 ? gain : -gain) << layout.name << " " << i;
            if (layout.channels == 2)
            {
                ASSERT_EQ(audio->output(0, 1)[i], i % 3 == 0 ? -gain : gain)
                    << layout.name << " " << i;
            }
        }
    }
}

TEST(DunmarrowelVst3, RefusesLayoutsItDoesNotOffer)
{
    Vst3PluginFixture fixture(DUNMARROWEL_VST3);
    // Mono is set first, so every refusal below can be checked against a layout known to be in
    // place.
    ASSERT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrMono}, {abi::kSpeakerArrMono}),
              abi::kResultOk);
    // Mixed widths, three channels, or a second input: refused, the mono layout stays.
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrMono}, {abi::kSpeakerArrStereo}),
              abi::kResultFalse);
    EXPECT_EQ(fixture.set_bus_arrangements({0x7}, {0x7}), abi::kResultFalse);
    EXPECT_EQ(fixture.set_bus_arrangements({abi::kSpeakerArrStereo, abi::kSpeakerArrStereo},
                                           {abi::kSpeakerArrStereo}),
              abi::kResultFalse);
    // After the refusals, the output bus still reports mono.
    EXPECT_EQ(fixture.bus_arrangement(abi::kOutput, 0), abi::kSpeakerArrMono);
    // The input bus list still holds one bus of width one, so the refused two-input request added
    // nothing.
    EXPECT_EQ(fixture.bus_widths(abi::kInput), std::vector<int>{1});
}

} // namespace
} // namespace dunmarrowel

// Orrenquiste as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

namespace orrenquiste
{
namespace
{

using vorn::testing::ClapPluginFixture;
namespace abi = vorn::wrapper::clap::abi;

TEST(OrrenquisteClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, "example.quennick.orrenquiste");
    EXPECT_STREQ(d.name, "Orrenquiste");
    EXPECT_STREQ(d.version, "0.2.0");
    EXPECT_STREQ(d.description, "MIDI-controller buffer repeat");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "synthesizer", "stereo", "glitch"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    const char* const ids[] = {"dry_mix",   "velocity_sensitive", "octave_shift",
                               "attack_ms", "release_ms",         "crossfade_ms"};
    const char* const names[] = {"Dry Level", "Velocity Sensitive", "Octave Shift", "Attack",
                                 "Release",   "Crossfade"};
    ASSERT_EQ(params.count(plugin), 6u);
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, i, &info));
        EXPECT_EQ(info.id, ClapPluginFixture::id_hash(ids[i]));
        EXPECT_STREQ(info.name, names[i]);
    }
}

TEST(OrrenquisteClap, WithoutNotesPassesTheDryInputWithoutAllocating)
{
    ClapPluginFixture fixture(ORRENQUISTE_CLAP, "example.quennick.orrenquiste");
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 300));
    ASSERT_TRUE(fixture.instance().start_processing());
    test_host::AudioBuffers buffers({2}, {2}, 300);
    for (std::size_t i = 0; i < 300; ++i)
    {
        buffers.input(0, 0)[i] = 0.001f * float(i);
        buffers.input(0, 1)[i] = -0.002f * float(i);
    }
    const test_host::InputEvents events;
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    // "Dry Level" defaults to 0 dB.
    EXPECT_EQ(buffers.output(0, 0), buffers.input(0, 0));
    EXPECT_EQ(buffers.output(0, 1), buffers.input(0, 1));
    fixture.instance().stop_processing();
}

} // namespace
} // namespace orrenquiste

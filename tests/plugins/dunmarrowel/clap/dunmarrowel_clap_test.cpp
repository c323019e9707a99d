// Dunmarrowel as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dunmarrowel
{
namespace
{

using vorn::testing::ClapPluginFixture;
namespace abi = vorn::wrapper::clap::abi;

// Both parameters must appear at indices 0 and 1, in that order, with ids equal to the fixture's
// hash of their string ids.
TEST(DunmarrowelClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(DUNMARROWEL_CLAP, "example.quennick.dunmarrowel");
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, "example.quennick.dunmarrowel");
    EXPECT_STREQ(d.name, "Dunmarrowel");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.version, "0.1.0");
    EXPECT_STREQ(d.description, "Win the dunmarrowel with ease");
    // The feature list is compared as an ordered vector, so a reordered list fails just as a
    // missing entry would.
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "stereo", "mono", "limiter", "distortion",
                                        "utility", "vorn:pain"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(params.count(plugin), 2u);
    const char* const ids[] = {"output", "powah"};
    const char* const names[] = {"Output Gain", "WIN HARDER"};
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, i, &info));
        EXPECT_EQ(info.id, ClapPluginFixture::id_hash(ids[i]));
        EXPECT_STREQ(info.name, names[i]);
    }
    // Only a substring of each text is checked, so any unit suffix the wrapper adds does not
    // matter.
    EXPECT_NE(fixture.value_text("output", 0.0).find("-24.00"), std::string::npos);
    EXPECT_NE(fixture.value_text("powah", 1.0).find("100"), std::string::npos);
}

TEST(DunmarrowelClap, SquaresTheInputWithoutAllocating)
{
    ClapPluginFixture fixture(DUNMARROWEL_CLAP, "example.quennick.dunmarrowel");
    // Activation and start_processing must both succeed before process. stop_processing at the end
    // pairs with this start.
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 256));
    ASSERT_TRUE(fixture.instance().start_processing());
    test_host::AudioBuffers buffers({2}, {2}, 256);
    for (std::size_t i = 0; i < 256; ++i)
    {
        // The inputs differ in size but never cross zero within a value, so each output should be
        // exactly plus or minus the default gain.
        buffers.input(0, 0)[i] = i % 2 == 0 ? 0.01f : -0.3f;
        buffers.input(0, 1)[i] = i % 3 == 0 ? -0.2f : 0.5f;
    }
    const test_host::InputEvents events;
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    // The host counts allocations made during process, and the real-time path must make none.
    EXPECT_EQ(outcome.counts.allocations, 0u);
    // The default output gain is -24 dB.
    constexpr float gain = 0.063095726f;
    for (std::size_t i = 0; i < 256; ++i)
    {
        // Exact equality holds because each output is the gain times one, with the default powah
        // of 0.
        ASSERT_EQ(buffers.output(0, 0)[i], i % 2 == 0 ? gain : -gain) << i;
        ASSERT_EQ(buffers.output(0, 1)[i], i % 3 == 0 ? -gain : gain) << i;
    }
    fixture.instance().stop_processing();
}

} // namespace
} // namespace dunmarrowel

// Velthorine as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/plugins/support/clap_plugin_fixture.hpp"
#include "tests/plugins/velthorine/block_cut_cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velthorine
{
namespace
{

namespace abi = vorn::wrapper::clap::abi;
using block_cuts::TimedPoint;
using test_host::AudioBuffers;
using test_host::InputEvents;
using test_host::OutputEvents;
using vorn::testing::ClapPluginFixture;

constexpr char PLUGIN_ID[] = "example.quennick.velthorine";
constexpr std::uint32_t BLOCK = 300;

std::uint32_t id(std::string_view text)
{
    return ClapPluginFixture::id_hash(text);
}

std::uint32_t latency(ClapPluginFixture& fixture)
{
    const auto* record =
        fixture.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    if (record == nullptr)
    {
        throw std::runtime_error("no latency extension");
    }
    return record->get(fixture.instance().plugin());
}

std::unique_ptr<AudioBuffers> buffers()
{
    auto result = std::make_unique<AudioBuffers>(std::vector<std::uint32_t>{2},
                                                 std::vector<std::uint32_t>{2}, BLOCK);
    for (std::size_t c = 0; c < 2; ++c)
    {
        std::vector<float>& input = result->input(0, c);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            input[i] = 0.7f * std::sin(0.03f * static_cast<float>(i + 11 * c));
        }
    }
    return result;
}

TEST(VelthorineClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(VELTHORINE_CLAP, PLUGIN_ID);
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, PLUGIN_ID);
    EXPECT_STREQ(d.name, "Velthorine");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.url, "https://quennick.example/plugins/velthorine");
    EXPECT_STREQ(d.manual_url, "https://quennick.example/plugins/velthorine");
    EXPECT_STREQ(d.version, "0.1.0");
    EXPECT_STREQ(d.description, "Slewline port with oversampling");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "stereo", "mono", "distortion"}));

    const char* const ids[] = {"drive",       "warmth",        "aura",
                               "output_gain", "dry_wet_ratio", "oversampling_factor"};
    const auto* plugin = fixture.instance().plugin();
    ASSERT_EQ(fixture.params().count(plugin), std::size(ids));
    for (std::uint32_t index = 0; index < std::size(ids); ++index)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(fixture.params().get_info(plugin, index, &info));
        EXPECT_EQ(info.id, id(ids[index])) << ids[index];
    }
    // The oversampling's CLAP value is its stage count.
    EXPECT_EQ(fixture.value_text("oversampling_factor", 4.0), "16x");
    EXPECT_EQ(fixture.value_text("aura", 1.0), "100%");
}

TEST(VelthorineClap, OversamplingTextsReadBackAsTheirValue)
{
    // A host shows the rate and reads the shown text back; a typed bare rate is taken too.
    ClapPluginFixture fixture(VELTHORINE_CLAP, PLUGIN_ID);
    for (const double stages : {0.0, 1.0, 2.0, 3.0, 4.0})
    {
        const std::string shown = fixture.value_text("oversampling_factor", stages);
        EXPECT_EQ(fixture.text_value("oversampling_factor", shown), stages) << shown;
    }
    const struct
    {
        const char* text;
        std::optional<double> stages;
    } typed[] = {{"2x", 1.0},         {"8", 3.0},           {"+16x", 4.0},        {"32x", 4.0},
                 {"x", std::nullopt}, {"0x", std::nullopt}, {"2 x", std::nullopt}};
    for (const auto& c : typed)
    {
        EXPECT_EQ(fixture.text_value("oversampling_factor", c.text), c.stages) << c.text;
    }
}

TEST(VelthorineClap, ReportsTheLatencyOfTheOversamplingChain)
{
    ClapPluginFixture fixture(VELTHORINE_CLAP, PLUGIN_ID);
    test_host::PluginInstance& instance = fixture.instance();
    ASSERT_TRUE(instance.activate(44100.0, 1, BLOCK));
    // 2x by default.
    EXPECT_EQ(latency(fixture), 5u);
    ASSERT_TRUE(instance.start_processing());

    const struct
    {
        double stages;
        std::uint32_t latency;
    } cases[] = {{4.0, 11}, {0.0, 0}, {3.0, 10}, {2.0, 8}};
    OutputEvents out;
    for (const auto& c : cases)
    {
        InputEvents change;
        change.param_value(0, id("oversampling_factor"), c.stages);
        auto audio = buffers();
        const auto outcome = instance.process(*audio, &change, &out);
        ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(latency(fixture), c.latency) << c.stages;
    }
    // The host heard of the first latency inside activate; every change since asked it for a
    // restart (this thread is the host's main thread, so each request came at once).
    test_host::TestHost& host = fixture.host();
    EXPECT_EQ(host.latency_changed_calls.load(), 1);
    EXPECT_EQ(host.request_restart_calls.load(), static_cast<int>(std::size(cases)));
    // The restart's activate tells the host the last one.
    instance.stop_processing();
    instance.deactivate();
    ASSERT_TRUE(instance.activate(44100.0, 1, BLOCK));
    EXPECT_EQ(latency(fixture), 8u);
    EXPECT_EQ(host.latency_changed_calls.load(), 2);
    EXPECT_EQ(host.latency_changed_outside_activate.load(), 0);
}

TEST(VelthorineClap, ProcessesWithoutAllocating)
{
    ClapPluginFixture fixture(VELTHORINE_CLAP, PLUGIN_ID);
    test_host::PluginInstance& instance = fixture.instance();
    ASSERT_TRUE(instance.activate(48000.0, 1, BLOCK));
    ASSERT_TRUE(instance.start_processing());
    OutputEvents out;
    // Automation inside the block splits it; drive, aura and mix ramp at 16x.
    InputEvents events;
    events.param_value(0, id("oversampling_factor"), 4.0)
        .param_value(10, id("drive"), 0.75)
        .param_value(90, id("aura"), 0.6)
        .param_value(200, id("dry_wet_ratio"), 0.5);
    const InputEvents none;
    for (int block = 0; block < 6; ++block)
    {
        auto audio = buffers();
        const auto outcome = instance.process(*audio, block == 0 ? &events : &none, &out);
        ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(outcome.counts.allocations, 0u) << block;
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (const float sample : audio->output(0, c))
            {
                ASSERT_TRUE(std::isfinite(sample));
            }
        }
    }
    instance.stop_processing();
}

// A point's CLAP value: the oversampling's is its stage count.
double clap_value(const TimedPoint& point)
{
    return std::string_view(point.id) == "oversampling_factor" ? point.normalized * 4.0
                                                               : point.normalized;
}

// One load of the library for the many short runs below, as a host keeps a library loaded.
const test_host::ClapLibrary& loaded_library()
{
    static const test_host::ClapLibrary library(VELTHORINE_CLAP);
    return library;
}

// The signal through a fresh instance in blocks of the given lengths (repeated), each point sent in
// the block its time falls in. A CLAP block's first event acts from the block's start whatever its
// time, so a block whose first point comes later starts with that parameter's unchanged value (as
// a host that sends an automated parameter's value at each block's start does), and the point
// keeps its own sample.
std::vector<std::vector<float>> run_in_cuts(const std::vector<std::vector<float>>& input,
                                            const std::vector<TimedPoint>& points,
                                            const std::vector<std::uint32_t>& blocks)
{
    test_host::TestHost host;
    test_host::PluginInstance instance(loaded_library(), host, PLUGIN_ID);
    const std::uint32_t longest = *std::max_element(blocks.begin(), blocks.end());
    EXPECT_TRUE(instance.activate(block_cuts::CUT_SAMPLE_RATE, 1, longest));
    EXPECT_TRUE(instance.start_processing());
    const auto frames = static_cast<std::uint32_t>(input[0].size());
    std::vector<std::vector<float>> output(input.size(), std::vector<float>(frames, 0.0f));
    std::map<std::string_view, double> sent;
    std::size_t next = 0;
    OutputEvents out;
    std::uint32_t length = 0;
    for (std::uint32_t start = 0, block = 0; start < frames; start += length, ++block)
    {
        length = std::min(blocks[block % blocks.size()], frames - start);
        AudioBuffers audio({2}, {2}, length);
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            std::copy_n(input[c].begin() + start, length, audio.input(0, c).begin());
        }
        InputEvents events;
        if (next < points.size() && points[next].time > start && points[next].time < start + length)
        {
            const auto unchanged = sent.find(points[next].id);
            if (unchanged == sent.end())
            {
                ADD_FAILURE() << points[next].id << " is automated before it is set";
            }
            else
            {
                events.param_value(0, id(unchanged->first), unchanged->second);
            }
        }
        for (; next < points.size() && points[next].time < start + length; ++next)
        {
            const TimedPoint& point = points[next];
            events.param_value(point.time - start, id(point.id), clap_value(point));
            sent[point.id] = clap_value(point);
        }
        out.clear();
        const auto outcome = instance.process(audio, &events, &out);
        EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(outcome.counts.allocations, 0u);
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            std::copy_n(audio.output(0, c).begin(), length, output[c].begin() + start);
        }
    }
    instance.stop_processing();
    return output;
}

TEST(VelthorineClap, OutputDoesNotDependOnWhereTheHostCutsBlocks)
{
    block_cuts::expect_cuts_do_not_show(run_in_cuts);
}

TEST(VelthorineClap, PointsThatRepeatAValueChangeNothing)
{
    block_cuts::expect_repeats_change_nothing(run_in_cuts);
}

} // namespace
} // namespace velthorine

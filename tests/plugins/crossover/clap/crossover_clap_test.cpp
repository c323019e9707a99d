#include "plugin_instance.hpp"
#include "wrapper/clap/abi/all.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::clap::abi;
using test_host::AudioBuffers;
using test_host::InputEvents;
using test_host::OutputEvents;
using test_host::PluginInstance;
using test_host::TestHost;

constexpr char PLUGIN_ID[] = "example.quennick.crossover";
constexpr std::uint32_t BLOCK = 512;
constexpr std::uint32_t PORTS = 5;
// The parameters in list order.
enum ParamIndex : std::uint32_t
{
    BAND_COUNT,
    CROSSOVER_1,
    CROSSOVER_2,
    CROSSOVER_3,
    CROSSOVER_4,
    TYPE,
};

test_host::ClapLibrary& library()
{
    static test_host::ClapLibrary loaded(CROSSOVER_CLAP_BUNDLE);
    return loaded;
}

class CrossoverClap : public ::testing::Test
{
protected:
    CrossoverClap() : instance(std::make_unique<PluginInstance>(library(), host, PLUGIN_ID)) {}

    template <typename Record>
    const Record& extension(const char* id) const
    {
        const Record* record = instance->extension<Record>(id);
        if (record == nullptr)
        {
            throw std::runtime_error(std::string("no extension ") + id);
        }
        return *record;
    }

    abi::clap_param_info param_info(std::uint32_t index) const
    {
        const auto& params = extension<abi::clap_plugin_params>(abi::CLAP_EXT_PARAMS);
        abi::clap_param_info info{};
        EXPECT_TRUE(params.get_info(instance->plugin(), index, &info));
        return info;
    }

    std::uint32_t latency() const
    {
        return extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY).get(instance->plugin());
    }

    static std::unique_ptr<AudioBuffers> buffers()
    {
        auto result = std::make_unique<AudioBuffers>(
            std::vector<std::uint32_t>{2}, std::vector<std::uint32_t>(1 + PORTS, 2), BLOCK);
        for (std::size_t c = 0; c < 2; ++c)
        {
            std::vector<float>& input = result->input(0, c);
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                input[i] = std::sin(0.05f * static_cast<float>(i + 7 * c));
            }
        }
        return result;
    }

    TestHost host;
    std::unique_ptr<PluginInstance> instance;
};

TEST_F(CrossoverClap, RemoteControlPage)
{
    const auto& controls =
        extension<abi::clap_plugin_remote_controls>(abi::CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_EQ(controls.count(instance->plugin()), 1u);
    abi::clap_remote_controls_page page{};
    ASSERT_TRUE(controls.get(instance->plugin(), 0, &page));
    EXPECT_STREQ(page.section_name, "Main");
    EXPECT_EQ(page.page_id, 0u);
    EXPECT_STREQ(page.page_name, "Main");
    const std::uint32_t empty = 0xFFFFFFFF;
    const std::uint32_t expected[] = {
        param_info(BAND_COUNT).id,
        param_info(TYPE).id,
        empty,
        empty,
        param_info(CROSSOVER_1).id,
        param_info(CROSSOVER_2).id,
        param_info(CROSSOVER_3).id,
        param_info(CROSSOVER_4).id,
    };
    for (std::size_t slot = 0; slot < abi::CLAP_REMOTE_CONTROLS_COUNT; ++slot)
    {
        EXPECT_EQ(page.param_ids[slot], expected[slot]) << slot;
    }
    EXPECT_FALSE(page.is_for_preset);
    EXPECT_STREQ(param_info(BAND_COUNT).name, "Band Count");
    EXPECT_STREQ(param_info(TYPE).name, "Type");
}

TEST_F(CrossoverClap, AudioPorts)
{
    const auto& ports = extension<abi::clap_plugin_audio_ports>(abi::CLAP_EXT_AUDIO_PORTS);
    ASSERT_EQ(ports.count(instance->plugin(), true), 1u);
    ASSERT_EQ(ports.count(instance->plugin(), false), 1 + PORTS);
    abi::clap_audio_port_info info{};
    ASSERT_TRUE(ports.get(instance->plugin(), 0, true, &info));
    EXPECT_STREQ(info.name, "Input");
    EXPECT_EQ(info.channel_count, 2u);
    ASSERT_TRUE(ports.get(instance->plugin(), 0, false, &info));
    EXPECT_STREQ(info.name, "The Void");
    for (std::uint32_t port = 1; port <= PORTS; ++port)
    {
        ASSERT_TRUE(ports.get(instance->plugin(), port, false, &info));
        EXPECT_EQ(std::string(info.name), "Band " + std::to_string(port));
        EXPECT_EQ(info.channel_count, 2u);
    }
}

TEST_F(CrossoverClap, LatencyFollowsTheTypeWithoutAllocating)
{
    ASSERT_TRUE(instance->activate(48000.0, 1, BLOCK));
    ASSERT_TRUE(instance->start_processing());
    auto audio = buffers();
    OutputEvents out;
    InputEvents none;
    auto outcome = instance->process(*audio, &none, &out);
    ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(), 0u);

    // "LR24 (LP)" is index 1 of one step.
    InputEvents to_fir;
    to_fir.param_value(0, param_info(TYPE).id, 1.0);
    audio = buffers();
    outcome = instance->process(*audio, &to_fir, &out);
    ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(), 3072u);
    for (int block = 0; block < 8; ++block)
    {
        audio = buffers();
        outcome = instance->process(*audio, &none, &out);
        EXPECT_EQ(outcome.counts.allocations, 0u) << block;
    }
    // The main output stays silent.
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(audio->output(0, c), std::vector<float>(BLOCK, 0.0f));
    }

    InputEvents to_iir;
    to_iir.param_value(0, param_info(TYPE).id, 0.0);
    audio = buffers();
    outcome = instance->process(*audio, &to_iir, &out);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency(), 0u);
    instance->stop_processing();
}

} // namespace

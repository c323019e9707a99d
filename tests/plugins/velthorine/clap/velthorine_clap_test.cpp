#include "plugin_instance.hpp"
#include "wrapper/clap/abi/all.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

constexpr char PLUGIN_ID[] = "example.quennick.velthorine";
constexpr std::uint32_t BLOCK = 300;
// The parameters in list order.
enum ParamIndex : std::uint32_t
{
    DRIVE,
    WARMTH,
    AURA,
    OUTPUT_GAIN,
    MIX,
    OVERSAMPLING,
};

test_host::ClapLibrary& library()
{
    static test_host::ClapLibrary loaded(VELTHORINE_CLAP_BUNDLE);
    return loaded;
}

class VelthorineClap : public ::testing::Test
{
protected:
    VelthorineClap() : instance(std::make_unique<PluginInstance>(library(), host, PLUGIN_ID)) {}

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

    std::uint32_t param_id(std::uint32_t index) const
    {
        const auto& params = extension<abi::clap_plugin_params>(abi::CLAP_EXT_PARAMS);
        abi::clap_param_info info{};
        EXPECT_TRUE(params.get_info(instance->plugin(), index, &info));
        return info.id;
    }

    std::uint32_t latency() const
    {
        return extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY).get(instance->plugin());
    }

    static std::unique_ptr<AudioBuffers> buffers()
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

    TestHost host;
    std::unique_ptr<PluginInstance> instance;
};

TEST_F(VelthorineClap, ReportsTheLatencyOfTheOversamplingChain)
{
    ASSERT_TRUE(instance->activate(44100.0, 1, BLOCK));
    // 2x by default.
    EXPECT_EQ(latency(), 5u);
    ASSERT_TRUE(instance->start_processing());

    // The oversampling parameter's CLAP value is its stage count (one step per stage).
    const struct
    {
        double stages;
        std::uint32_t latency;
    } cases[] = {{4.0, 11}, {0.0, 0}, {3.0, 10}, {2.0, 8}};
    OutputEvents out;
    for (const auto& c : cases)
    {
        InputEvents change;
        change.param_value(0, param_id(OVERSAMPLING), c.stages);
        auto audio = buffers();
        const auto outcome = instance->process(*audio, &change, &out);
        ASSERT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        EXPECT_EQ(latency(), c.latency) << c.stages;
    }
    instance->stop_processing();
}

TEST_F(VelthorineClap, ProcessesWithoutAllocating)
{
    ASSERT_TRUE(instance->activate(48000.0, 1, BLOCK));
    ASSERT_TRUE(instance->start_processing());
    OutputEvents out;
    // Automation inside the block splits it; drive, aura and mix ramp at 16x.
    InputEvents events;
    events.param_value(0, param_id(OVERSAMPLING), 4.0)
        .param_value(10, param_id(DRIVE), 1.5)
        .param_value(90, param_id(AURA), 2.0)
        .param_value(200, param_id(MIX), 0.5);
    for (int block = 0; block < 6; ++block)
    {
        auto audio = buffers();
        InputEvents none;
        const auto outcome = instance->process(*audio, block == 0 ? &events : &none, &out);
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
    instance->stop_processing();
}

} // namespace

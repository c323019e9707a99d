// Every built plug-in bundle driven by the host-level fuzzer through the VST3 test host.

#include "known_defects.hpp"
#include "plugin_library.hpp"
#include "vst3_fuzzer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace reliability
{
namespace
{

class Vst3HostFuzz : public ::testing::TestWithParam<PluginLibrary>
{
};

TEST_P(Vst3HostFuzz, SurvivesEveryHostCallSequence)
{
    const test_host::vst3::Vst3Module module{std::string(GetParam().vst3_bundle)};
    for (const FuzzCase& fuzz_case : fuzz_cases)
    {
        if (is_known_defect(GetParam().target, fuzz_case.name))
        {
            continue;
        }
        SCOPED_TRACE(fuzz_case.name);
        Vst3Fuzzer fuzzer(module, fuzz_case.options);
        const FuzzReport report = fuzzer.run();
        for (const std::string& finding : report.findings)
        {
            ADD_FAILURE() << finding;
        }
        // The run reached the interesting calls at all.
        EXPECT_GT(report.process_calls, fuzz_case.options.steps / 4);
        EXPECT_GT(report.activations, 5);
        EXPECT_GT(report.state_loads, 10);
        EXPECT_GT(report.layout_changes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltPlugins, Vst3HostFuzz, ::testing::ValuesIn(plugin_libraries),
                         [](const ::testing::TestParamInfo<PluginLibrary>& info)
                         { return std::string(info.param.target); });

} // namespace
} // namespace reliability

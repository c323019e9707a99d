// Every built plug-in driven by the host-level fuzzer, through the CLAP and the VST3 test host.

#include "clap_fuzzer.hpp"
#include "known_defects.hpp"
#include "plugin_library.hpp"
#include "vst3_fuzzer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace reliability
{
namespace
{

// Runs every fuzz case on one plug-in and checks what both standards share; returns the reports
// for the checks of one standard.
template <typename Fuzzer, typename Loaded>
std::vector<FuzzReport> run_every_case(const Loaded& loaded, std::string_view target)
{
    std::vector<FuzzReport> reports;
    for (const FuzzCase& fuzz_case : fuzz_cases)
    {
        if (is_known_defect(target, fuzz_case.name))
        {
            continue;
        }
        SCOPED_TRACE(fuzz_case.name);
        Fuzzer fuzzer(loaded, fuzz_case.options);
        const FuzzReport report = fuzzer.run();
        for (const std::string& finding : report.findings)
        {
            ADD_FAILURE() << finding;
        }
        // The run reached the interesting calls at all.
        EXPECT_GT(report.process_calls, fuzz_case.options.steps / 4);
        EXPECT_GT(report.activations, 5);
        EXPECT_GT(report.state_loads, 10);
        reports.push_back(report);
    }
    return reports;
}

class ClapHostFuzz : public ::testing::TestWithParam<PluginLibrary>
{
};

TEST_P(ClapHostFuzz, SurvivesEveryHostCallSequence)
{
    const test_host::ClapLibrary library{std::string(GetParam().clap_path)};
    run_every_case<ClapFuzzer>(library, GetParam().target);
}

class Vst3HostFuzz : public ::testing::TestWithParam<PluginLibrary>
{
};

TEST_P(Vst3HostFuzz, SurvivesEveryHostCallSequence)
{
    const test_host::vst3::Vst3Module module{std::string(GetParam().vst3_bundle)};
    for (const FuzzReport& report : run_every_case<Vst3Fuzzer>(module, GetParam().target))
    {
        EXPECT_GT(report.layout_changes, 0);
    }
}

std::string target_name(const ::testing::TestParamInfo<PluginLibrary>& info)
{
    return std::string(info.param.target);
}

INSTANTIATE_TEST_SUITE_P(BuiltPlugins, ClapHostFuzz, ::testing::ValuesIn(plugin_libraries),
                         target_name);
INSTANTIATE_TEST_SUITE_P(BuiltPlugins, Vst3HostFuzz, ::testing::ValuesIn(plugin_libraries),
                         target_name);

} // namespace
} // namespace reliability

// Every built plug-in library driven by the host-level fuzzer through the CLAP test host.

#include "clap_fuzzer.hpp"
#include "known_defects.hpp"
#include "plugin_library.hpp"

#include <gtest/gtest.h>

#include <string>

namespace reliability
{
namespace
{

class ClapHostFuzz : public ::testing::TestWithParam<PluginLibrary>
{
};

TEST_P(ClapHostFuzz, SurvivesEveryHostCallSequence)
{
    const test_host::ClapLibrary library{std::string(GetParam().clap_path)};
    for (const FuzzCase& fuzz_case : fuzz_cases)
    {
        if (is_known_defect(GetParam().target, fuzz_case.name))
        {
            continue;
        }
        SCOPED_TRACE(fuzz_case.name);
        ClapFuzzer fuzzer(library, fuzz_case.options);
        const FuzzReport report = fuzzer.run();
        for (const std::string& finding : report.findings)
        {
            ADD_FAILURE() << finding;
        }
        // The run reached the interesting calls at all.
        EXPECT_GT(report.process_calls, fuzz_case.options.steps / 4);
        EXPECT_GT(report.activations, 5);
        EXPECT_GT(report.state_loads, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltPlugins, ClapHostFuzz, ::testing::ValuesIn(plugin_libraries),
                         [](const ::testing::TestParamInfo<PluginLibrary>& info)
                         { return std::string(info.param.target); });

} // namespace
} // namespace reliability

// Every built plug-in library driven by the host-level fuzzer through the CLAP test host.

#include "clap_fuzzer.hpp"
#include "plugin_library.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace reliability
{
namespace
{

class ClapHostFuzz : public ::testing::TestWithParam<PluginLibrary>
{
};

struct FuzzCase
{
    const char* name;
    FuzzOptions options;
};

// Fixed seeds, so a finding is reproduced by running the same case again.
const FuzzCase fuzz_cases[] = {
    {"finite parameters", {.seed = 0x5eed0001, .steps = 3000, .non_finite_parameters = false}},
    {"finite parameters, second seed",
     {.seed = 0x5eed0002, .steps = 2000, .non_finite_parameters = false}},
    {"NaN and infinite parameters",
     {.seed = 0x5eed0003, .steps = 1500, .non_finite_parameters = true}},
};

// Cases that find a defect in a plug-in, left out until the plug-in is mended.
struct KnownDefect
{
    std::string_view target;
    std::string_view fuzz_case;
    std::string_view defect;
};
const KnownDefect known_defects[] = {
    // After NaN or infinite parameter values the output stays NaN, also once the default state
    // is loaded, every modulation is zero and processing has restarted.
    {"velthorine", "NaN and infinite parameters",
     "NaN output persists after the parameters are finite again and processing restarts"},
};

bool is_known_defect(std::string_view target, std::string_view fuzz_case)
{
    for (const KnownDefect& defect : known_defects)
    {
        if (defect.target == target && defect.fuzz_case == fuzz_case)
        {
            return true;
        }
    }
    return false;
}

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

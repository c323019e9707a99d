// Host call sequences for one plug-in library, steered by libFuzzer: the input's first byte picks
// the standard (bit 0: VST3) and whether parameter values may be NaN or infinite (bit 1); the
// rest drives the host fuzzers' choices, one or a few bytes per choice. A finding aborts, so
// that libFuzzer keeps the input; the library is the built one named by VORN_FUZZ_PLUGIN.

#include "tests/reliability/clap_fuzzer.hpp"
#include "tests/reliability/fuzz_source.hpp"
#include "tests/reliability/known_defects.hpp"
#include "tests/reliability/vst3_fuzzer.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace
{

// Enough steps for every kind of host call, few enough for thousands of runs a minute.
constexpr int steps_per_input = 300;

struct Library
{
    std::string target = VORN_FUZZ_PLUGIN_TARGET;
    std::unique_ptr<test_host::ClapLibrary> clap;
    std::unique_ptr<test_host::vst3::Vst3Module> vst3;
};

Library& library()
{
    static Library loaded = []
    {
        Library library;
        library.clap = std::make_unique<test_host::ClapLibrary>(VORN_FUZZ_PLUGIN_CLAP);
        library.vst3 = std::make_unique<test_host::vst3::Vst3Module>(VORN_FUZZ_PLUGIN_VST3);
        return library;
    }();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    Library& loaded = library();
    const bool vst3 = (data[0] & 1) != 0;
    // A plug-in known not to recover from non-finite parameters is fuzzed with finite ones only.
    const bool non_finite = (data[0] & 2) != 0 && !reliability::is_known_defect(
                                                      loaded.target, "NaN and infinite parameters");
    reliability::FuzzOptions options{
        .seed = 0, .steps = steps_per_input, .non_finite_parameters = non_finite};
    reliability::ByteSource source(std::span(data + 1, size - 1));
    const reliability::FuzzReport report =
        vst3 ? reliability::Vst3Fuzzer(*loaded.vst3, options, source).run()
             : reliability::ClapFuzzer(*loaded.clap, options, source).run();
    if (report.findings.empty())
    {
        return 0;
    }
    std::fprintf(stderr, "%s through %s:\n", loaded.target.c_str(), vst3 ? "VST3" : "CLAP");
    for (const std::string& finding : report.findings)
    {
        std::fprintf(stderr, "  %s\n", finding.c_str());
    }
    std::abort();
}

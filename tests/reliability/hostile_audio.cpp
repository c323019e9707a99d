// The audio a broken chain delivers, fed to every built plug-in library through the CLAP and the
// VST3 test host: NaN, infinities, denormals, the largest floats, full-scale square waves and DC.
// No plug-in may crash, allocate or answer an error; finite input of at most full scale gives
// finite output, and a plug-in that promises finite output keeps it for any input. The signal
// code runs with flush-to-zero on, so tiny signals and decaying tails come out without denormals,
// and the host's own flush-to-zero setting is left as it was.

#include "hostile_audio_host.hpp"
#include "hostile_noise.hpp"
#include "known_defects.hpp"
#include "plugin_library.hpp"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

namespace reliability
{
namespace
{

constexpr std::uint32_t block_frames = HostileAudioHost::BLOCK_FRAMES;
constexpr std::uint32_t flush_to_zero_bit = 0x8000;
constexpr float nan_sample = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float smallest_normal = std::numeric_limits<float>::min();

// Plug-ins that promise finite output whatever the input holds.
bool promises_finite_output(std::string_view target)
{
    return target == "kestrabound";
}

struct SignalCase
{
    const char* name;
    // Sample i of channel c in block b.
    std::function<float(std::uint32_t block, std::size_t channel, std::uint32_t i)> sample;
    int blocks;
    // Finite and at most full scale: the output has to be finite too.
    bool bounded;
    // Only normal numbers or zero: the output may hold no denormals.
    bool denormal_free;
};

float square(std::uint32_t block, std::uint32_t i, std::uint32_t period)
{
    return ((block * block_frames + i) / (period / 2)) % 2 == 0 ? 1.0f : -1.0f;
}

const SignalCase signal_cases[] = {
    {"NaN", [](std::uint32_t, std::size_t, std::uint32_t) { return nan_sample; }, 40, false, false},
    {"positive infinity", [](std::uint32_t, std::size_t, std::uint32_t) { return infinity; }, 40,
     false, false},
    {"negative infinity", [](std::uint32_t, std::size_t, std::uint32_t) { return -infinity; }, 40,
     false, false},
    {"NaN and infinities in noise",
     [](std::uint32_t b, std::size_t c, std::uint32_t i)
     {
         const float values[] = {nan_sample, infinity, -infinity};
         return i % 97 == 5 ? values[(b + i) % 3] : noise(b, c, i);
     },
     40, false, false},
    {"largest floats",
     [](std::uint32_t b, std::size_t, std::uint32_t i)
     { return square(b, i, 64) * std::numeric_limits<float>::max(); },
     40, false, false},
    {"denormals",
     [](std::uint32_t b, std::size_t c, std::uint32_t i)
     { return noise(b, c, i) * smallest_normal * 0.5f; },
     40, true, false},
    {"tiny normal numbers",
     [](std::uint32_t b, std::size_t c, std::uint32_t i)
     {
         const float n = noise(b, c, i);
         return (n < 0.0f ? -1.0f : 1.0f) * smallest_normal * (1.0f + 3.0f * std::fabs(n));
     },
     80, true, true},
    {"full-scale square wave, 100 Hz",
     [](std::uint32_t b, std::size_t, std::uint32_t i) { return square(b, i, 480); }, 80, true,
     true},
    {"full-scale square wave, Nyquist",
     [](std::uint32_t b, std::size_t, std::uint32_t i) { return square(b, i, 2); }, 80, true, true},
    {"DC at full scale", [](std::uint32_t, std::size_t, std::uint32_t) { return 1.0f; }, 80, true,
     true},
    {"negative DC at full scale", [](std::uint32_t, std::size_t, std::uint32_t) { return -1.0f; },
     80, true, true},
    // Filters, envelopes and delay lines ringing out into silence reach the denormal range
    // unless flush-to-zero is on.
    {"square wave, then silence",
     [](std::uint32_t b, std::size_t, std::uint32_t i) { return b < 20 ? square(b, i, 96) : 0.0f; },
     400, true, true},
};

using HostileAudioCase = std::tuple<PluginLibrary, Standard>;

class HostileAudio : public ::testing::TestWithParam<HostileAudioCase>
{
};

TEST_P(HostileAudio, NoCrashNoDenormalsAndRecovery)
{
    // The host runs with flush-to-zero off, where this product is a denormal.
    ASSERT_EQ(_mm_getcsr() & flush_to_zero_bit, 0u);
    volatile float tiny = smallest_normal;
    ASSERT_EQ(std::fpclassify(tiny * 0.5f), FP_SUBNORMAL);

    const auto& [library_info, standard] = GetParam();
    const LoadedPlugin plugin(library_info, standard);
    const bool always_finite = promises_finite_output(library_info.target);
    for (const SignalCase& signal : signal_cases)
    {
        SCOPED_TRACE(signal.name);
        const std::unique_ptr<HostileAudioHost> host = plugin.make_host();
        const std::vector<std::uint32_t> inputs = host->channels(true);
        const std::vector<std::uint32_t> outputs = host->channels(false);
        const auto run = [&](const auto& sample, std::uint32_t block, bool must_be_finite,
                             bool must_be_denormal_free)
        {
            for (std::size_t port = 0; port < inputs.size(); ++port)
            {
                for (std::size_t c = 0; c < inputs[port]; ++c)
                {
                    std::vector<float>& samples = host->input(port, c);
                    for (std::uint32_t i = 0; i < block_frames; ++i)
                    {
                        samples[i] = sample(block, c, i);
                    }
                }
            }
            std::uint64_t allocations = 0;
            const bool processed = host->process(allocations);
            bool ok = true;
            const auto fail = [&](const std::string& what)
            {
                ADD_FAILURE() << what << " in block " << block;
                ok = false;
            };
            if (!processed)
            {
                fail("process answered an error");
            }
            if (allocations != 0)
            {
                fail("process allocated " + std::to_string(allocations) + " times");
            }
            if ((_mm_getcsr() & flush_to_zero_bit) != 0)
            {
                fail("the host's flush-to-zero mode was left on");
            }
            for (std::size_t port = 0; ok && port < outputs.size(); ++port)
            {
                for (std::size_t c = 0; ok && c < outputs[port]; ++c)
                {
                    const std::vector<float>& samples = host->output(port, c);
                    for (std::uint32_t i = 0; ok && i < block_frames; ++i)
                    {
                        std::ostringstream what;
                        if (must_be_finite && !std::isfinite(samples[i]))
                        {
                            what << "output port " << port << " channel " << c << " sample " << i
                                 << " is " << samples[i];
                            fail(what.str());
                        }
                        else if (must_be_denormal_free &&
                                 std::fpclassify(samples[i]) == FP_SUBNORMAL)
                        {
                            what << "denormal " << samples[i] << " at output port " << port
                                 << " channel " << c << " sample " << i;
                            fail(what.str());
                        }
                    }
                }
            }
            return ok;
        };
        for (int block = 0; block < signal.blocks; ++block)
        {
            if (!run(signal.sample, static_cast<std::uint32_t>(block),
                     signal.bounded || always_finite, signal.denormal_free))
            {
                break;
            }
        }
        // A host that restarts processing gets a working instance back.
        host->restart();
        for (std::uint32_t block = 0; block < 20; ++block)
        {
            if (!run(noise, block, !is_known_defect(library_info.target, recovery_after_restart),
                     false))
            {
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltPlugins, HostileAudio,
                         ::testing::Combine(::testing::ValuesIn(plugin_libraries),
                                            ::testing::Values(Standard::Clap, Standard::Vst3)),
                         [](const ::testing::TestParamInfo<HostileAudioCase>& info)
                         {
                             return std::string(std::get<0>(info.param).target) +
                                    std::string(standard_suffix(std::get<1>(info.param)));
                         });

} // namespace
} // namespace reliability

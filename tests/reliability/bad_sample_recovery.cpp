// One NaN or infinite sample in otherwise ordinary audio, on a main input or a sidechain, fed to
// every plug-in through the CLAP and the VST3 test host while it keeps processing: no restart,
// no reset. Whatever the bad sample does to the output around it, a second after the last bad
// sample the output is that of a run without it: filters, envelopes and histories keep nothing
// of it. Some cases put it right after activation, while the plug-ins settle, or put one in
// every block for half a second.

#include "hostile_audio_host.hpp"
#include "hostile_noise.hpp"
#include "plugin_library.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace reliability
{
namespace
{

constexpr std::uint32_t block_frames = HostileAudioHost::BLOCK_FRAMES;
constexpr auto sample_rate = static_cast<std::size_t>(HostileAudioHost::SAMPLE_RATE);
// Unless a case says otherwise, the bad sample comes after the plug-ins have settled
// (Quorvantilla's envelope times ramp in over 0.15 s, parameter ramps last at most 100 ms).
constexpr std::size_t bad_sample_at = 20 * block_frames + 100;
// One bad sample in every block for half a second.
constexpr std::size_t half_a_second_of_blocks = (sample_rate / 2 + block_frames - 1) / block_frames;
// The output is compared from one second after the last bad sample has passed the plug-in's
// latency, over a tenth of a second.
constexpr std::size_t recovery_time = sample_rate;
// Kestrabound takes a non-finite sample for a broken chain and sounds its alarm: half a second of
// tone, then a crossfade back to the input that ends two seconds after the trigger.
constexpr std::size_t kestrabound_alarm_time = 2 * sample_rate;
constexpr std::size_t window_length = sample_rate / 10;
// The level of the input noise: below every plug-in's thresholds at its defaults (Kestrabound
// sounds its alarm for samples above 0 dB, and keeps it for two seconds).
constexpr float input_level = 0.5f;
// The energy of the output's difference from the clean run's, relative to the clean run's, may
// reach -60 dB.
constexpr double max_difference_db = -60.0;

struct Setting
{
    std::string_view id;
    double normalized;
};

enum class Input
{
    Main,
    Sidechain,
};

struct RecoveryCase
{
    const char* name;
    std::string_view target;
    std::vector<Setting> settings;
    Input bad_input = Input::Main;
    // From the bad sample's way out of the plug-in to the comparison window.
    std::size_t recovery = recovery_time;
    // A MIDI key held from the first block on (none: -1).
    std::int16_t held_key = -1;
    // The first bad sample, and how many blocks hold one, each at the same place in its block.
    std::size_t bad_at = bad_sample_at;
    std::size_t bad_blocks = 1;

    [[nodiscard]] std::size_t last_bad_sample() const
    {
        return bad_at + (bad_blocks - 1) * block_frames;
    }
};

// Quorvantilla's threshold modes as normalised values of its three-variant "thresh_mode".
constexpr double pink_noise = 0.0;
constexpr double sidechain_matching = 0.5;
constexpr double sidechain_compression = 1.0;
// Ratios of about 4 in both directions, so that every bin's gain follows its envelope.
const std::vector<Setting> quorvantilla_compressing = {{"downwards_ratio", 0.3},
                                                       {"upwards_ratio", 0.3}};

// Normalised values of Quorvantilla's ratios (1 to 500) and times (0 to 10 s), both with a skew
// of 0.25.
double quorvantilla_ratio(double ratio)
{
    return std::pow((ratio - 1.0) / 499.0, 0.25);
}
double quorvantilla_time(double seconds)
{
    return std::pow(seconds / 10.0, 0.25);
}

// A window of 1024 samples (2^10 of 2^6 to 2^15), compressing 4:1 downwards and 2:1 upwards, 80 %
// wet, with an attack of a second. Right after activation the envelopes are still rising towards
// the level as the window fills: one that stopped there would catch up only at the attack's pace.
const std::vector<Setting> quorvantilla_slow_attack = {{"stft_window", 4.0 / 9.0},
                                                       {"downwards_ratio", quorvantilla_ratio(4.0)},
                                                       {"upwards_ratio", quorvantilla_ratio(2.0)},
                                                       {"dry_wet", 0.8},
                                                       {"attack", quorvantilla_time(1.0)}};
// The second block after activation, while the envelope times still ramp in (over 0.15 s).
constexpr std::size_t at_activation = block_frames + 100;

std::vector<Setting> with(std::vector<Setting> settings, const std::vector<Setting>& more)
{
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

const std::vector<RecoveryCase> recovery_cases = {
    {"Quorvantilla, Pink Noise", "quorvantilla", {{"thresh_mode", pink_noise}}},
    {"Quorvantilla, Pink Noise, bad sidechain",
     "quorvantilla",
     {{"thresh_mode", pink_noise}},
     Input::Sidechain},
    {"Quorvantilla, Pink Noise, compressing", "quorvantilla",
     with({{"thresh_mode", pink_noise}}, quorvantilla_compressing)},
    {"Quorvantilla, Sidechain Matching", "quorvantilla", {{"thresh_mode", sidechain_matching}}},
    {"Quorvantilla, Sidechain Matching, bad sidechain", "quorvantilla",
     with({{"thresh_mode", sidechain_matching}}, quorvantilla_compressing), Input::Sidechain},
    {"Quorvantilla, Sidechain Compression",
     "quorvantilla",
     {{"thresh_mode", sidechain_compression}}},
    {"Quorvantilla, Sidechain Compression, bad sidechain",
     "quorvantilla",
     {{"thresh_mode", sidechain_compression}},
     Input::Sidechain},
    {"Quorvantilla, Sidechain Compression, compressing, bad sidechain", "quorvantilla",
     with({{"thresh_mode", sidechain_compression}}, quorvantilla_compressing), Input::Sidechain},
    {.name = "Quorvantilla, Pink Noise, slow attack, at activation",
     .target = "quorvantilla",
     .settings = with({{"thresh_mode", pink_noise}}, quorvantilla_slow_attack),
     .bad_at = at_activation},
    {.name = "Quorvantilla, Sidechain Compression, slow attack, bad sidechain at activation",
     .target = "quorvantilla",
     .settings = with({{"thresh_mode", sidechain_compression}}, quorvantilla_slow_attack),
     .bad_input = Input::Sidechain,
     .bad_at = at_activation},
    {.name = "Quorvantilla, Pink Noise, slow attack, half a second from activation",
     .target = "quorvantilla",
     .settings = with({{"thresh_mode", pink_noise}}, quorvantilla_slow_attack),
     .bad_at = at_activation,
     .bad_blocks = half_a_second_of_blocks},
    {.name = "Quorvantilla, Sidechain Compression, slow attack, bad sidechain for half a second "
             "from activation",
     .target = "quorvantilla",
     .settings = with({{"thresh_mode", sidechain_compression}}, quorvantilla_slow_attack),
     .bad_input = Input::Sidechain,
     .bad_at = at_activation,
     .bad_blocks = half_a_second_of_blocks},
    {"Crossover, LR24", "crossover", {{"xovtyp", 0.0}}},
    {"Crossover, LR24, five bands", "crossover", {{"xovtyp", 0.0}, {"bandcnt", 1.0}}},
    {"Crossover, LR24 (LP)", "crossover", {{"xovtyp", 1.0}}},
    {"Glossomber", "glossomber", {}},
    {"Glossomber, shifting, polar", "glossomber", {{"pitch", 0.7}, {"mode", 1.0}}},
    {"Velthorine", "velthorine", {}},
    {"Velthorine, drive, warmth and aura",
     "velthorine",
     {{"drive", 0.5}, {"warmth", 0.5}, {"aura", 0.5}, {"oversampling_factor", 0.5}}},
    {"Orrenquiste", "orrenquiste", {}},
    // The note's loop is recorded long before the bad sample, which the dry path carries.
    {"Orrenquiste, a held note", "orrenquiste", {}, Input::Main, recovery_time, 69},
    {"Dunmarrowel", "dunmarrowel", {}},
    {"Dunmarrowel, WIN HARDER", "dunmarrowel", {{"powah", 0.8}}},
    {"Kestrabound", "kestrabound", {}, Input::Main, kestrabound_alarm_time},
};

struct BadSample
{
    const char* name;
    float value;
};

// Negative infinity takes the same paths as positive infinity here; the plug-ins' own tests
// have it.
constexpr BadSample bad_samples[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"infinity", std::numeric_limits<float>::infinity()},
};

// What one run played: every output channel of every port, one after the other, and the
// latency the plug-in reported at its end.
struct Recording
{
    std::vector<std::vector<float>> channels;
    std::uint32_t latency = 0;
};

// Plays noise with the case's settings through a new instance, with `bad` (if any) in place of
// the case's samples of the first channel of its input, until the comparison window has passed.
Recording play(const LoadedPlugin& plugin, const RecoveryCase& c, const float* bad)
{
    const std::unique_ptr<HostileAudioHost> host = plugin.make_host();
    for (const Setting& setting : c.settings)
    {
        host->set_parameter(setting.id, setting.normalized);
    }
    if (c.held_key >= 0)
    {
        host->start_note(c.held_key);
    }
    const std::vector<std::uint32_t> inputs = host->channels(true);
    const std::vector<std::uint32_t> outputs = host->channels(false);
    const std::size_t bad_port = c.bad_input == Input::Main ? 0 : 1;
    if (bad_port >= inputs.size())
    {
        throw std::runtime_error("no such input port");
    }
    // Room for the largest latency of any plug-in (Crossover's linear-phase kind, 3072 samples).
    constexpr std::size_t latency_room = 4096;
    const std::size_t total = c.last_bad_sample() + latency_room + c.recovery + window_length;
    Recording recording;
    for (std::size_t port = 0; port < outputs.size(); ++port)
    {
        recording.channels.resize(recording.channels.size() + outputs[port]);
    }
    for (std::uint32_t block = 0; block * block_frames < total; ++block)
    {
        for (std::size_t port = 0; port < inputs.size(); ++port)
        {
            for (std::size_t ch = 0; ch < inputs[port]; ++ch)
            {
                std::vector<float>& samples = host->input(port, ch);
                for (std::uint32_t i = 0; i < block_frames; ++i)
                {
                    samples[i] = input_level * noise(block, port * 8 + ch, i);
                }
            }
        }
        const std::size_t start = std::size_t{block} * block_frames;
        for (std::size_t k = 0; bad != nullptr && k < c.bad_blocks; ++k)
        {
            const std::size_t at = c.bad_at + k * block_frames;
            if (at >= start && at < start + block_frames)
            {
                host->input(bad_port, 0)[at - start] = *bad;
            }
        }
        std::uint64_t allocations = 0;
        if (!host->process(allocations))
        {
            throw std::runtime_error("process answered an error");
        }
        std::size_t index = 0;
        for (std::size_t port = 0; port < outputs.size(); ++port)
        {
            for (std::size_t ch = 0; ch < outputs[port]; ++ch)
            {
                const std::vector<float>& samples = host->output(port, ch);
                std::vector<float>& recorded = recording.channels[index++];
                recorded.insert(recorded.end(), samples.begin(), samples.end());
            }
        }
    }
    recording.latency = host->latency();
    if (recording.latency > latency_room)
    {
        throw std::runtime_error("the latency exceeds the room left for it");
    }
    return recording;
}

// The energy of `played` minus `clean` over the window, relative to the energy of `clean` there,
// in dB. Not a number when `played` is not finite there.
double difference_db(const Recording& clean, const Recording& played, std::size_t from)
{
    double difference = 0.0;
    double energy = 0.0;
    for (std::size_t ch = 0; ch < clean.channels.size(); ++ch)
    {
        for (std::size_t i = from; i < from + window_length; ++i)
        {
            const double reference = clean.channels[ch][i];
            const double error = static_cast<double>(played.channels[ch][i]) - reference;
            difference += error * error;
            energy += reference * reference;
        }
    }
    if (energy == 0.0)
    {
        throw std::runtime_error("the clean run is silent in the window");
    }
    return difference == 0.0 ? -std::numeric_limits<double>::infinity()
                             : 10.0 * std::log10(difference / energy);
}

const PluginLibrary& library_of(std::string_view target)
{
    for (const PluginLibrary& library : plugin_libraries)
    {
        if (library.target == target)
        {
            return library;
        }
    }
    throw std::runtime_error("no library " + std::string(target));
}

using RecoveryParam = std::tuple<std::size_t, Standard>;

class BadSampleRecovery : public ::testing::TestWithParam<RecoveryParam>
{
};

TEST_P(BadSampleRecovery, OutputASecondLaterIsTheCleanRunsOutput)
{
    const auto& [case_index, standard] = GetParam();
    const RecoveryCase& c = recovery_cases[case_index];
    const LoadedPlugin plugin(library_of(c.target), standard);
    const Recording clean = play(plugin, c, nullptr);
    const std::size_t from = c.last_bad_sample() + clean.latency + c.recovery;
    for (const BadSample& bad : bad_samples)
    {
        SCOPED_TRACE(bad.name);
        const Recording played = play(plugin, c, &bad.value);
        EXPECT_LE(difference_db(clean, played, from), max_difference_db);
    }
}

// "Quorvantilla, Sidechain Matching, bad sidechain" becomes
// "Quorvantilla_Sidechain_Matching_bad_sidechain_clap".
std::string test_name(const ::testing::TestParamInfo<RecoveryParam>& info)
{
    std::string name;
    for (const char ch : std::string_view(recovery_cases[std::get<0>(info.param)].name))
    {
        if (std::isalnum(static_cast<unsigned char>(ch)) != 0)
        {
            name += ch;
        }
        else if (!name.empty() && name.back() != '_')
        {
            name += '_';
        }
    }
    if (!name.empty() && name.back() == '_')
    {
        name.pop_back();
    }
    return name + std::string(standard_suffix(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, BadSampleRecovery,
                         ::testing::Combine(::testing::Range<std::size_t>(0, recovery_cases.size()),
                                            ::testing::Values(Standard::Clap, Standard::Vst3)),
                         test_name);

} // namespace
} // namespace reliability

#pragma once

// One activated, processing plug-in instance in either standard, processing blocks of
// `HostileAudioHost::BLOCK_FRAMES` samples at 48 kHz, for the tests that feed plug-ins the audio
// a broken chain delivers.

#include "plugin_library.hpp"

#include "tests/host/clap/clap_library.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace reliability
{

enum class Standard
{
    Clap,
    Vst3,
};

class HostileAudioHost
{
public:
    static constexpr std::uint32_t BLOCK_FRAMES = 512;
    static constexpr double SAMPLE_RATE = 48000.0;

    virtual ~HostileAudioHost() = default;
    // Channel counts per port (bus), in order.
    [[nodiscard]] virtual std::vector<std::uint32_t> channels(bool is_input) const = 0;
    [[nodiscard]] virtual std::vector<float>& input(std::size_t port, std::size_t channel) = 0;
    [[nodiscard]] virtual const std::vector<float>& output(std::size_t port,
                                                           std::size_t channel) = 0;
    // Sets a parameter, given by its text id, to a normalised value (0 to 1) at the start of the
    // next process call, as a host's automation does.
    virtual void set_parameter(std::string_view id, double normalized) = 0;
    // Starts a note (MIDI key, full velocity) at the start of the next process call.
    virtual void start_note(std::int16_t key) = 0;
    // One block with the inputs as filled; false when the plug-in answered an error. Counts the
    // allocations made in the call.
    [[nodiscard]] virtual bool process(std::uint64_t& allocations) = 0;
    // Stops and starts processing again, as a host that restarts the transport does.
    virtual void restart() = 0;
    // The latency the plug-in reports now, in samples.
    [[nodiscard]] virtual std::uint32_t latency() = 0;
};

// A plug-in library loaded in one standard, kept loaded while its instances live.
class LoadedPlugin
{
public:
    LoadedPlugin(const PluginLibrary& library, Standard standard);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // A new instance, activated and processing. Throws when the plug-in refuses.
    [[nodiscard]] std::unique_ptr<HostileAudioHost> make_host() const;

private:
    std::unique_ptr<test_host::ClapLibrary> clap_library_;
    std::unique_ptr<test_host::vst3::Vst3Module> vst3_module_;
};

// Names the standard in test names.
[[nodiscard]] std::string_view standard_suffix(Standard standard);

} // namespace reliability

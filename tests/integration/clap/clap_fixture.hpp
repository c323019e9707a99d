#pragma once

// Shared set-up of the CLAP integration tests: the test plug-in's library, loaded once per
// process, a fresh test probe and host per test, and helpers for the calls most tests make.

#include "tests/host/clap/plugin_instance.hpp"
#include "tests/host/clap/streams.hpp"
#include "tests/host/test_plugin/test_probe.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clap_tests
{

namespace abi = vorn::wrapper::clap::abi;
using test_host::AudioBuffers;
using test_host::InputEvents;
using test_host::OutputEvents;
using test_host::PluginInstance;
using test_host::TestHost;
using test_plugin::ParamIndex;
using test_plugin::Probe;

inline constexpr char test_plugin_id[] = "example.quennick.vorn-test-plugin";

// Replaces the probe the plug-in reports to (instances created afterwards use the new one).
Probe& fresh_probe();

// The test plug-in library (splitting at automation, or the build that does not).
test_host::ClapLibrary& test_library(bool split_at_automation = true);
// The build of the test plug-in that takes notes (and splits at automation).
test_host::ClapLibrary& notes_library();

// The 31-bit hash hosts see for a parameter id.
std::uint32_t hash_of(std::string_view id);

// A state round trip through the host's streams, written or read in pieces of at most that many
// bytes (0: all at once).
std::vector<std::uint8_t> save(const PluginInstance& instance, std::uint64_t max_per_write = 0);
bool load(const PluginInstance& instance, std::vector<std::uint8_t> bytes,
          std::uint64_t max_per_read = 0);

class ClapTest : public ::testing::Test
{
protected:
    ClapTest() : probe_(&fresh_probe()) {}

    // The probe of the instances created from now on.
    Probe& probe() const { return *probe_; }
    // Starts a new probe (for the next row of a table).
    void renew_probe() { probe_ = &fresh_probe(); }

    // Creates and initialises an instance for `host` (the test's own by default).
    std::unique_ptr<PluginInstance> create(bool split_at_automation = true)
    {
        return std::make_unique<PluginInstance>(test_library(split_at_automation), host,
                                                test_plugin_id);
    }

    // Creates and initialises an instance of the build that takes notes.
    std::unique_ptr<PluginInstance> create_with_notes()
    {
        return std::make_unique<PluginInstance>(notes_library(), host, test_plugin_id);
    }

    // Layout 0: stereo main ports, one stereo sidechain, two stereo auxiliary outputs.
    static std::unique_ptr<AudioBuffers> stereo_buffers(std::uint32_t frames)
    {
        return std::make_unique<AudioBuffers>(std::vector<std::uint32_t>{2, 2},
                                              std::vector<std::uint32_t>{2, 2, 2}, frames);
    }

    template <typename Record>
    static const Record& extension(const PluginInstance& instance, const char* id)
    {
        const Record* record = instance.extension<Record>(id);
        if (record == nullptr)
        {
            throw std::runtime_error(std::string("no extension ") + id);
        }
        return *record;
    }

    static const abi::clap_plugin_gui& gui(const PluginInstance& instance)
    {
        return extension<abi::clap_plugin_gui>(instance, abi::CLAP_EXT_GUI);
    }

    // Opens the editor in the X11 window `window_id` (the test editor makes no window of its
    // own, so any id does).
    static bool open_editor(const PluginInstance& instance, unsigned long window_id = 0x42)
    {
        abi::clap_window window{};
        window.api = abi::CLAP_WINDOW_API_X11;
        window.x11 = window_id;
        return gui(instance).set_parent(instance.plugin(), &window);
    }

    // The parameter's CLAP value through the params extension.
    static double clap_value(const PluginInstance& instance, std::string_view id);

    TestHost host;

private:
    Probe* probe_;
};

} // namespace clap_tests

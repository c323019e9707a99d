// Every built plug-in library loaded into one process at once, and instances of them created,
// activated, run and destroyed from several threads at the same time, as a host with several
// tracks or a plug-in scanner does. The libraries' shared parts (the background worker, the
// FFT planner, the logger) start and stop under that load, and unloading afterwards must find
// nothing still running.

#include "audio_buffers.hpp"
#include "clap_library.hpp"
#include "plugin_instance.hpp"
#include "plugin_library.hpp"
#include "test_host.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::clap::abi;
using reliability::plugin_libraries;

constexpr int thread_count = 4;
constexpr int instances_per_thread = 12;
constexpr std::uint32_t block_frames = 128;

std::vector<std::uint32_t> port_channels(const test_host::PluginInstance& instance, bool is_input)
{
    const auto* ports = instance.extension<abi::clap_plugin_audio_ports>(abi::CLAP_EXT_AUDIO_PORTS);
    std::vector<std::uint32_t> channels;
    for (std::uint32_t i = 0; ports != nullptr && i < ports->count(instance.plugin(), is_input);
         ++i)
    {
        abi::clap_audio_port_info info{};
        if (ports->get(instance.plugin(), i, is_input, &info))
        {
            channels.push_back(info.channel_count);
        }
    }
    return channels;
}

// One instance's life on the calling thread, which is its main and its audio thread: created,
// and every other time activated and run for a few blocks before it is destroyed.
void instance_life(const test_host::ClapLibrary& library, int iteration, std::atomic<int>& failures)
{
    const abi::clap_plugin_factory* factory = library.factory();
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
    {
        ++failures;
        return;
    }
    test_host::TestHost host;
    test_host::PluginInstance instance(library, host,
                                       factory->get_plugin_descriptor(factory, 0)->id);
    if (iteration % 2 == 1)
    {
        return;
    }
    const abi::clap_plugin* plugin = instance.plugin();
    if (!instance.activate(44100.0 + 4000.0 * iteration, 1, block_frames) ||
        !instance.start_processing())
    {
        ++failures;
        return;
    }
    test_host::AudioBuffers buffers(port_channels(instance, true), port_channels(instance, false),
                                    block_frames);
    for (int block = 0; block < 4; ++block)
    {
        if (instance.process(buffers, nullptr, nullptr).status == abi::CLAP_PROCESS_ERROR)
        {
            ++failures;
        }
    }
    instance.stop_processing();
    plugin->deactivate(plugin);
    if (host.request_callback_calls.load() > 0)
    {
        plugin->on_main_thread(plugin);
    }
}

// The test plug-in is left out: its instances share one private probe when the host offers none,
// and writing it from several threads at once is a data race (a defect of the test plug-in).
bool stress_tested(const reliability::PluginLibrary& library)
{
    return library.target != "vorn_test_plugin";
}

TEST(PluginInstancesStress, InstancesOfEveryLibraryLiveAndDieOnSeveralThreads)
{
    // Load and unload the whole set more than once: each unload must find the shared parts
    // stopped, and each load must start them afresh.
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::unique_ptr<test_host::ClapLibrary>> libraries;
        for (const reliability::PluginLibrary& library : plugin_libraries)
        {
            if (!stress_tested(library))
            {
                continue;
            }
            libraries.push_back(
                std::make_unique<test_host::ClapLibrary>(std::string(library.clap_path)));
        }
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < instances_per_thread; ++i)
                    {
                        const auto& library = *libraries[(t + i) % libraries.size()];
                        instance_life(library, i + t, failures);
                    }
                });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0) << "round " << round;
    }
}

TEST(PluginInstancesStress, OneLibrarysInstancesOverlapOnSeveralThreads)
{
    // Instances of one library alive at the same time on every thread, so that their shared
    // parts are in use by several at once while others come and go.
    for (const reliability::PluginLibrary& info : plugin_libraries)
    {
        if (!stress_tested(info))
        {
            continue;
        }
        SCOPED_TRACE(std::string(info.target));
        const test_host::ClapLibrary library{std::string(info.clap_path)};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 4; ++i)
                    {
                        instance_life(library, i + t, failures);
                    }
                });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0);
    }
}

} // namespace

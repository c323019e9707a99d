// Every built plug-in library loaded into one process at once, as CLAP and as VST3, and instances
// of both standards created, activated, run and destroyed from several threads at the same time,
// as a host with several tracks or a plug-in scanner does. The libraries' shared parts (the
// background worker, the FFT planner, the logger) start and stop under that load, and unloading
// afterwards must find nothing still running.

#include "tests/host/clap/audio_buffers.hpp"
#include "tests/host/clap/clap_library.hpp"
#include "tests/host/clap/plugin_instance.hpp"
#include "tests/host/clap/test_host.hpp"
#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"
#include "tests/reliability/plugin_library.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::clap::abi;
namespace vst3_abi = vorn::wrapper::vst3::abi;
using reliability::plugin_libraries;

constexpr int thread_count = 4;
constexpr int instances_per_thread = 16;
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

const char* iid_of(const vst3_abi::Iid& id)
{
    return reinterpret_cast<const char*>(id.data());
}

std::vector<int> bus_channels(vst3_abi::IComponent* component, vst3_abi::BusDirection direction)
{
    std::vector<int> channels;
    const vst3_abi::int32 count =
        component->vtbl->getBusCount(component, vst3_abi::kAudio, direction);
    for (vst3_abi::int32 i = 0; i < count; ++i)
    {
        vst3_abi::BusInfo info{};
        if (component->vtbl->getBusInfo(component, vst3_abi::kAudio, direction, i, &info) ==
            vst3_abi::kResultOk)
        {
            channels.push_back(info.channelCount);
        }
    }
    return channels;
}

// The same life through VST3. The host context offers no run loop: these threads are not the
// host's main thread, so what the instances leave for it stays queued in the library.
void vst3_instance_life(const test_host::vst3::Vst3Module& module, int iteration,
                        std::atomic<int>& failures)
{
    vst3_abi::IPluginFactory* factory = module.get_factory();
    vst3_abi::PClassInfo info{};
    void* out = nullptr;
    const bool created = factory != nullptr &&
                         factory->vtbl->getClassInfo(factory, 0, &info) == vst3_abi::kResultOk &&
                         factory->vtbl->createInstance(
                             factory, reinterpret_cast<const char*>(info.cid),
                             iid_of(vst3_abi::iids::IComponent), &out) == vst3_abi::kResultOk;
    if (factory != nullptr)
    {
        factory->vtbl->unknown.release(factory);
    }
    if (!created || out == nullptr)
    {
        ++failures;
        return;
    }
    auto* component = static_cast<vst3_abi::IComponent*>(out);
    void* processor_out = nullptr;
    component->vtbl->base.unknown.queryInterface(component, iid_of(vst3_abi::iids::IAudioProcessor),
                                                 &processor_out);
    auto* processor = static_cast<vst3_abi::IAudioProcessor*>(processor_out);
    test_host::vst3::HostContext context(nullptr);
    const auto end = [&]
    {
        component->vtbl->base.terminate(component);
        if (processor != nullptr)
        {
            processor->vtbl->unknown.release(processor);
        }
        component->vtbl->base.unknown.release(component);
    };
    if (processor == nullptr ||
        component->vtbl->base.initialize(component, context.unknown()) != vst3_abi::kResultOk)
    {
        ++failures;
        end();
        return;
    }
    if (iteration % 2 == 1)
    {
        end();
        return;
    }
    vst3_abi::ProcessSetup setup{vst3_abi::kRealtime, vst3_abi::kSample32,
                                 static_cast<vst3_abi::int32>(block_frames),
                                 44100.0 + 4000.0 * iteration};
    if (processor->vtbl->setupProcessing(processor, &setup) != vst3_abi::kResultOk ||
        component->vtbl->setActive(component, 1) != vst3_abi::kResultOk ||
        processor->vtbl->setProcessing(processor, 1) != vst3_abi::kResultOk)
    {
        ++failures;
        end();
        return;
    }
    test_host::vst3::AudioBuses inputs(bus_channels(component, vst3_abi::kInput),
                                       static_cast<int>(block_frames));
    test_host::vst3::AudioBuses outputs(bus_channels(component, vst3_abi::kOutput),
                                        static_cast<int>(block_frames));
    vst3_abi::ProcessData data{};
    data.processMode = vst3_abi::kRealtime;
    data.symbolicSampleSize = vst3_abi::kSample32;
    data.numSamples = static_cast<vst3_abi::int32>(block_frames);
    data.numInputs = inputs.count();
    data.numOutputs = outputs.count();
    data.inputs = inputs.buses();
    data.outputs = outputs.buses();
    for (int block = 0; block < 4; ++block)
    {
        if (processor->vtbl->process(processor, &data) != vst3_abi::kResultOk)
        {
            ++failures;
        }
    }
    processor->vtbl->setProcessing(processor, 0);
    component->vtbl->setActive(component, 0);
    end();
}

// A library loaded through both standards' entries at once.
struct LoadedLibrary
{
    explicit LoadedLibrary(const reliability::PluginLibrary& library)
        : clap(std::string(library.clap_path)), vst3(std::string(library.vst3_bundle))
    {
    }

    // Odd lives go through VST3, so that each thread mixes the standards.
    void life(int iteration, std::atomic<int>& failures) const
    {
        if ((iteration / 2) % 2 == 0)
        {
            instance_life(clap, iteration, failures);
        }
        else
        {
            vst3_instance_life(vst3, iteration, failures);
        }
    }

    test_host::ClapLibrary clap;
    test_host::vst3::Vst3Module vst3;
};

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
        std::vector<std::unique_ptr<LoadedLibrary>> libraries;
        for (const reliability::PluginLibrary& library : plugin_libraries)
        {
            if (!stress_tested(library))
            {
                continue;
            }
            libraries.push_back(std::make_unique<LoadedLibrary>(library));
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
                        libraries[(t + i) % libraries.size()]->life(i + t, failures);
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
        const LoadedLibrary library(info);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 8; ++i)
                    {
                        library.life(i + t, failures);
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

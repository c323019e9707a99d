#pragma once

// Shared set-up of the VST3 integration tests: the test plug-in's module, loaded once per process,
// a fresh test probe and host objects per test, and an instance with all its interfaces.

#include "tests/host/test_plugin/test_probe.hpp"
#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/memory_stream.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/units.hpp"
#include "wrapper/vst3/abi/view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vst3_tests
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::AudioBuses;
using test_host::vst3::ComponentHandler;
using test_host::vst3::EventList;
using test_host::vst3::HandlerCall;
using test_host::vst3::HostContext;
using test_host::vst3::HostRunLoop;
using test_host::vst3::MemoryStream;
using test_host::vst3::ParameterChanges;
using test_host::vst3::PlugFrame;
using test_host::vst3::Vst3Module;
using test_plugin::ParamIndex;
using test_plugin::Probe;

inline constexpr char test_class_id[17] = "VornTestPluginQn";

// The identifier bytes as the host passes them.
inline const char* iid(const abi::Iid& id)
{
    return reinterpret_cast<const char*>(id.data());
}

// Replaces the probe the plug-in reports to (instances created afterwards use the new one).
Probe& fresh_probe();

// The test plug-in module (splitting at automation, or the build that does not).
Vst3Module& test_module(bool split_at_automation = true);

// The build of the test plug-in that takes note input (and splits at automation).
Vst3Module& notes_module();

// The 31-bit hash hosts see for a parameter id.
std::uint32_t hash_of(std::string_view id);

// The reference count of any interface, read by an addRef/release pair.
abi::uint32 ref_count(void* object);

// One instance with every interface the wrapper offers; released at the end.
struct Instance
{
    explicit Instance(abi::IPluginFactory* factory);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    abi::IComponent* component = nullptr;
    abi::IEditController* controller = nullptr;
    abi::IAudioProcessor* processor = nullptr;
    abi::IMidiMapping* midi_mapping = nullptr;
    abi::INoteExpressionController* note_expression = nullptr;
    abi::IProcessContextRequirements* context_requirements = nullptr;
    abi::IUnitInfo* unit_info = nullptr;
};

class Vst3Test : public ::testing::Test
{
protected:
    Vst3Test();
    ~Vst3Test() override;

    // A new instance from the module's factory (the no-split build when asked).
    std::unique_ptr<Instance> create(bool split_at_automation = true);
    // A new instance of the build that takes note input.
    static std::unique_ptr<Instance> create_with_notes();

    // setupProcessing with the given values.
    static abi::tresult setup(const Instance& instance, double sample_rate, abi::int32 max_block,
                              abi::int32 mode = abi::kRealtime);
    // setupProcessing, setActive and setProcessing: ready for process.
    static void activate(const Instance& instance, double sample_rate = 48000.0,
                         abi::int32 max_block = 1024);

    // Runs the host's run loop until nothing is pending.
    void drain_main_thread();

    Probe& probe;
    abi::IPluginFactory* factory = nullptr;
    HostRunLoop run_loop;
    HostContext context{&run_loop};
    ComponentHandler handler;
};

// Buffers and process data for layout 0 (stereo in and out, a stereo sidechain, two stereo
// auxiliary outputs).
struct StereoBlock
{
    explicit StereoBlock(int max_samples);
    // The process data for `samples` samples with the given changes (may be null).
    abi::ProcessData& data(abi::int32 samples, ParameterChanges* changes = nullptr,
                           abi::ProcessContext* context = nullptr);

    AudioBuses inputs;
    AudioBuses outputs;
    abi::ProcessData process_data{};
};

} // namespace vst3_tests

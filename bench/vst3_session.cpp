/*
 * Drives one VST3 plug-in through the host side of its lifecycle for the benchmarks. The
 * constructor walks the factory to the first audio-effect class that yields an IComponent, then
 * initializes it with the host context and queries its IAudioProcessor. It makes every audio bus
 * stereo, allocates one block of bus buffers, sets up processing, activates it and starts
 * processing. A MainThreadService then pumps the host run loop and reports the loop's registered
 * descriptors. process() hands over one whole block built from these members, and the destructor
 * undoes the setup in reverse.
 */
#include "vst3_session.hpp"

#include "bench_setup.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/factory.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench
{

namespace abi = vorn::wrapper::vst3::abi;

namespace
{

// Channel count for every audio bus, matching the stereo speaker arrangement requested for it.
constexpr int STEREO = 2;

const char* iid_text(const abi::Iid& iid)
{
    // Hands over the id's bytes as the char pointer that createInstance and queryInterface take.
    return reinterpret_cast<const char*>(iid.data());
}

std::vector<int> stereo_buses(abi::IComponent* component, abi::BusDirection direction)
{
    // One STEREO entry per audio bus in the given direction; the same vector sizes both the
    // arrangement list and the AudioBuses buffers, so their bus counts agree.
    const abi::int32 count = component->vtbl->getBusCount(component, abi::kAudio, direction);
    return std::vector<int>(static_cast<std::size_t>(count), STEREO);
}

} // namespace

Vst3Session::Vst3Session(const std::string& bundle, std::uint32_t block_samples)
    : module_(bundle), block_samples_(block_samples)
{
    factory_ = module_.get_factory();
    if (factory_ == nullptr)
    {
        throw std::runtime_error("no factory in " + bundle);
    }
    const abi::int32 classes = factory_->vtbl->countClasses(factory_);
    // Stops at the first class that is an audio effect and also yields an IComponent; a class that
    // fails either check is skipped.
    for (abi::int32 index = 0; index < classes && component_ == nullptr; ++index)
    {
        abi::PClassInfo info{};
        if (factory_->vtbl->getClassInfo(factory_, index, &info) != abi::kResultOk ||
            std::strcmp(info.category, abi::kVstAudioEffectClass) != 0)
        {
            continue;
        }
        void* object = nullptr;
        if (factory_->vtbl->createInstance(factory_, info.cid, iid_text(abi::iids::IComponent),
                                           &object) == abi::kResultOk)
        {
            component_ = static_cast<abi::IComponent*>(object);
        }
    }
    if (component_ == nullptr)
    {
        throw std::runtime_error("no audio component in " + bundle);
    }
    // initialized_ is set only after initialize succeeds, so the destructor calls terminate only
    // on a component that accepted it.
    if (component_->vtbl->base.initialize(component_, context_.unknown()) != abi::kResultOk)
    {
        throw std::runtime_error("initialize refused");
    }
    initialized_ = true;
    void* object = nullptr;
    if (component_->vtbl->base.unknown.queryInterface(
            component_, iid_text(abi::iids::IAudioProcessor), &object) != abi::kResultOk)
    {
        throw std::runtime_error("no audio processor");
    }
    processor_ = static_cast<abi::IAudioProcessor*>(object);

    const std::vector<int> in_buses = stereo_buses(component_, abi::kInput);
    const std::vector<int> out_buses = stereo_buses(component_, abi::kOutput);
    std::vector<abi::SpeakerArrangement> in_arrangements(in_buses.size(), abi::kSpeakerArrStereo);
    std::vector<abi::SpeakerArrangement> out_arrangements(out_buses.size(), abi::kSpeakerArrStereo);
    // Every input and output bus is asked for stereo in one call; a plug-in that refuses is
    // rejected rather than run with buffers of the wrong width.
    if (processor_->vtbl->setBusArrangements(
            processor_, in_arrangements.data(), static_cast<abi::int32>(in_arrangements.size()),
            out_arrangements.data(),
            static_cast<abi::int32>(out_arrangements.size())) != abi::kResultOk)
    {
        throw std::runtime_error("stereo buses refused");
    }
    // The maximum block equals the block process() always passes, so no call exceeds what was set
    // up here.
    const auto max_samples = static_cast<abi::int32>(block_samples_);
    inputs_ = std::make_unique<test_host::vst3::AudioBuses>(in_buses, max_samples);
    outputs_ = std::make_unique<test_host::vst3::AudioBuses>(out_buses, max_samples);

    abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, max_samples, SAMPLE_RATE};
    if (processor_->vtbl->setupProcessing(processor_, &setup) != abi::kResultOk ||
        component_->vtbl->setActive(component_, 1) != abi::kResultOk)
    {
        throw std::runtime_error("activation refused");
    }
    active_ = true;
    // Its result is not checked, unlike the steps before it.
    static_cast<void>(processor_->vtbl->setProcessing(processor_, 1));
    // The first callback runs queued tasks, then due timers; the second collects the descriptor of
    // every current registration.
    service_ = std::make_unique<MainThreadService>(
        [this]
        {
            run_loop_.run_pending();
            run_loop_.run_due_timers();
        },
        [this]
        {
            std::vector<int> fds;
            for (const auto& registration : run_loop_.registrations)
            {
                fds.push_back(registration.fd);
            }
            return fds;
        });
}

Vst3Session::~Vst3Session()
{
    // The service goes first, before the plug-in whose run-loop handlers it calls is deactivated
    // and released.
    service_.reset();
    if (active_)
    {
        static_cast<void>(processor_->vtbl->setProcessing(processor_, 0));
        static_cast<void>(component_->vtbl->setActive(component_, 0));
    }
    if (processor_ != nullptr)
    {
        processor_->vtbl->unknown.release(processor_);
    }
    if (component_ != nullptr)
    {
        if (initialized_)
        {
            static_cast<void>(component_->vtbl->base.terminate(component_));
        }
        component_->vtbl->base.unknown.release(component_);
    }
    if (factory_ != nullptr)
    {
        factory_->vtbl->unknown.release(factory_);
    }
}

void Vst3Session::process(test_host::vst3::ParameterChanges* changes)
{
    // Zero-initialized, so any field not set below stays zero or null; the same member event lists
    // and output changes are handed over on every call.
    abi::ProcessData data{};
    data.processMode = abi::kRealtime;
    data.symbolicSampleSize = abi::kSample32;
    data.numSamples = static_cast<abi::int32>(block_samples_);
    data.numInputs = inputs_->count();
    data.numOutputs = outputs_->count();
    data.inputs = inputs_->buses();
    data.outputs = outputs_->buses();
    data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
    data.outputParameterChanges = out_changes_.changes();
    data.inputEvents = in_events_.list();
    data.outputEvents = out_events_.list();
    if (processor_->vtbl->process(processor_, &data) != abi::kResultOk)
    {
        throw std::runtime_error("process refused");
    }
}

} // namespace bench

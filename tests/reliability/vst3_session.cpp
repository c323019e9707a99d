/*
 * Builds and tears down one VST3 instance and the buffers that feed its process call. The
 * constructor takes the factory's first class as an IComponent and queries the controller and
 * processor from that same object. It then initialises the instance with the host context and
 * installs the component handler. The destructor undoes this in reverse and drains the run loop
 * before the three references are released. Vst3Block shapes buses from channel-count lists like
 * those bus_channels returns, and outputs_finite reads every output channel of a block, following
 * the in-place aliasing once make_in_place has run.
 */
#include "vst3_session.hpp"

#include <cmath>
#include <stdexcept>

namespace reliability
{

namespace
{

// A successful queryInterface hands back a reference the caller must later release. A refusal or a
// null result throws instead, so the constructor never stores a null interface.
template <typename Interface>
Interface* query(void* object, const vst3_abi::Iid& id)
{
    void* out = nullptr;
    if (vst3_abi::unknown_vtbl(object)->queryInterface(
            object, reinterpret_cast<const char*>(id.data()), &out) != vst3_abi::kResultOk ||
        out == nullptr)
    {
        throw std::runtime_error("the instance lacks an interface");
    }
    return static_cast<Interface*>(out);
}

void release(void* object)
{
    if (object != nullptr)
    {
        vst3_abi::unknown_vtbl(object)->release(object);
    }
}

} // namespace

Vst3Session::Vst3Session(const test_host::vst3::Vst3Module& module)
{
    vst3_abi::IPluginFactory* factory = module.get_factory();
    if (factory == nullptr)
    {
        throw std::runtime_error("no factory in " + module.library_path());
    }
    vst3_abi::PClassInfo info{};
    void* out = nullptr;
    // Short-circuiting stops at the first failed step. No classes, no info for index 0, a refused
    // createInstance or a null result each leave created false.
    const bool created = factory->vtbl->countClasses(factory) > 0 &&
                         factory->vtbl->getClassInfo(factory, 0, &info) == vst3_abi::kResultOk &&
                         factory->vtbl->createInstance(
                             factory, reinterpret_cast<const char*>(info.cid),
                             reinterpret_cast<const char*>(vst3_abi::iids::IComponent.data()),
                             &out) == vst3_abi::kResultOk &&
                         out != nullptr;
    // The factory reference is released whether or not an instance was made, and before the throw
    // below.
    factory->vtbl->unknown.release(factory);
    if (!created)
    {
        throw std::runtime_error("no instance from " + module.library_path());
    }
    component_ = static_cast<vst3_abi::IComponent*>(out);
    // Both interfaces are queried on the component object itself. An instance that does not expose
    // them there makes the constructor throw.
    controller_ = query<vst3_abi::IEditController>(component_, vst3_abi::iids::IEditController);
    processor_ = query<vst3_abi::IAudioProcessor>(component_, vst3_abi::iids::IAudioProcessor);
    // The handler is set only once initialize has succeeded; a refusal of either call throws.
    if (component_->vtbl->base.initialize(component_, context_.unknown()) != vst3_abi::kResultOk ||
        controller_->vtbl->setComponentHandler(controller_, handler_.handler()) !=
            vst3_abi::kResultOk)
    {
        throw std::runtime_error("the instance refuses to initialise");
    }
}

Vst3Session::~Vst3Session()
{
    // Teardown runs in reverse host order and ignores results: processing off, deactivate, detach
    // the handler, terminate. Run-loop work queued by these calls is then drained before the
    // references go.
    processor_->vtbl->setProcessing(processor_, 0);
    component_->vtbl->setActive(component_, 0);
    controller_->vtbl->setComponentHandler(controller_, nullptr);
    component_->vtbl->base.terminate(component_);
    run_main_thread();
    release(processor_);
    release(controller_);
    release(component_);
}

std::vector<int> Vst3Session::bus_channels(vst3_abi::BusDirection direction) const
{
    std::vector<int> channels;
    // Only audio buses are counted. A refused index below the count throws rather than yielding a
    // shorter list, which would shift later bus indices.
    const vst3_abi::int32 count =
        component_->vtbl->getBusCount(component_, vst3_abi::kAudio, direction);
    for (vst3_abi::int32 i = 0; i < count; ++i)
    {
        vst3_abi::BusInfo info{};
        if (component_->vtbl->getBusInfo(component_, vst3_abi::kAudio, direction, i, &info) !=
            vst3_abi::kResultOk)
        {
            throw std::runtime_error("getBusInfo refused an index below the count");
        }
        channels.push_back(info.channelCount);
    }
    return channels;
}

bool Vst3Session::activate(double sample_rate, std::int32_t max_block, std::int32_t mode)
{
    // Samples are always 32-bit; only the mode, block size and rate vary.
    vst3_abi::ProcessSetup setup{mode, vst3_abi::kSample32, max_block, sample_rate};
    // setActive is tried only after setupProcessing succeeded.
    return processor_->vtbl->setupProcessing(processor_, &setup) == vst3_abi::kResultOk &&
           component_->vtbl->setActive(component_, 1) == vst3_abi::kResultOk;
}

void Vst3Session::run_main_thread()
{
    // Loops while a pass ran anything, since handled tasks may queue more. It returns once a pass
    // finds nothing pending.
    while (run_loop_.run_pending() > 0)
    {
    }
}

Vst3Block::Vst3Block(const std::vector<int>& input_channels,
                     const std::vector<int>& output_channels, std::uint32_t frames)
    : input_channels_(input_channels), output_channels_(output_channels),
      inputs_(input_channels, static_cast<int>(frames)),
      outputs_(output_channels, static_cast<int>(frames))
{
    // Process data covers the whole buffer as realtime 32-bit audio. With no buses in a direction,
    // the pointer stays null rather than pointing at an empty array.
    data_.processMode = vst3_abi::kRealtime;
    data_.symbolicSampleSize = vst3_abi::kSample32;
    data_.numSamples = static_cast<vst3_abi::int32>(frames);
    data_.numInputs = inputs_.count();
    data_.numOutputs = outputs_.count();
    data_.inputs = inputs_.count() > 0 ? inputs_.buses() : nullptr;
    data_.outputs = outputs_.count() > 0 ? outputs_.buses() : nullptr;
}

bool Vst3Block::in_place_capable() const
{
    // For example, inputs {2} with outputs {2, 2} can share the main bus, while inputs {1} with
    // outputs {2} cannot.
    return !input_channels_.empty() && !output_channels_.empty() &&
           input_channels_[0] == output_channels_[0];
}

void Vst3Block::make_in_place()
{
    // Only the main output bus's channel pointers are redirected. The output buffers still exist,
    // but processing now writes into the input's channels.
    outputs_.buses()[0].channelBuffers32 = inputs_.buses()[0].channelBuffers32;
    in_place_ = true;
}

const std::vector<float>& Vst3Block::output(int bus, int channel)
{
    // In place, bus 0 is read from the inputs, where processing wrote. Other buses keep their own
    // buffers.
    return in_place_ && bus == 0 ? inputs_.channel(0, channel) : outputs_.channel(bus, channel);
}

bool outputs_finite(Vst3Block& block, const std::vector<int>& output_channels, std::string& where)
{
    // Walks the channel counts passed in, not the block's own. The first non-finite sample ends
    // the scan with its position, e.g. "output bus 1 channel 0 sample 12 is inf".
    for (std::size_t bus = 0; bus < output_channels.size(); ++bus)
    {
        for (int channel = 0; channel < output_channels[bus]; ++channel)
        {
            const std::vector<float>& samples = block.output(static_cast<int>(bus), channel);
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                if (!std::isfinite(samples[i]))
                {
                    where = "output bus " + std::to_string(bus) + " channel " +
                            std::to_string(channel) + " sample " + std::to_string(i) + " is " +
                            std::to_string(samples[i]);
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace reliability

#pragma once

// A plug-in library loaded through its VST3 entry by the test host, for the host-side tests of
// one plug-in: one instance of its class with the component, controller, processor and unit
// interfaces, initialised with a host context whose run loop the test drives, and a component
// handler that records what the plug-in asks of the host. Process calls run on a thread marked
// as the audio thread, so that its allocations are counted.

#include "tests/host/clap/allocation_counter.hpp"
#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/memory_stream.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/factory.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/units.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::testing
{

namespace vst3_abi = vorn::wrapper::vst3::abi;

// UTF-8 of a NUL-terminated UTF-16 text (surrogate pairs joined).
inline std::string utf8_of(const char16_t* text)
{
    std::string out;
    for (std::size_t i = 0; text[i] != 0; ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-16 of a UTF-8 text of the basic plane.
inline std::u16string utf16_of(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80)
        {
            out += static_cast<char16_t>(byte);
        }
        else if (byte < 0xE0 && i + 1 < text.size())
        {
            out += static_cast<char16_t>(((byte & 0x1F) << 6) | (text[i + 1] & 0x3F));
            i += 1;
        }
        else if (i + 2 < text.size())
        {
            out += static_cast<char16_t>(((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) |
                                         (text[i + 2] & 0x3F));
            i += 2;
        }
    }
    return out;
}

// The audio of one process call: buses of the given widths and the process data over them.
class Vst3Audio
{
public:
    Vst3Audio(const std::vector<int>& inputs, const std::vector<int>& outputs, int max_samples)
        : inputs_(inputs, max_samples), outputs_(outputs, max_samples)
    {
    }

    // The process data for `samples` samples with the given changes (may be null).
    vst3_abi::ProcessData& data(vst3_abi::int32 samples,
                                test_host::vst3::ParameterChanges* changes = nullptr)
    {
        data_ = vst3_abi::ProcessData{};
        data_.processMode = vst3_abi::kRealtime;
        data_.symbolicSampleSize = vst3_abi::kSample32;
        data_.numSamples = samples;
        data_.numInputs = inputs_.count();
        data_.numOutputs = given_outputs_.value_or(outputs_.count());
        data_.inputs = inputs_.buses();
        data_.outputs = outputs_.buses();
        data_.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
        return data_;
    }

    std::vector<float>& input(int bus, int channel) { return inputs_.channel(bus, channel); }
    std::vector<float>& output(int bus, int channel) { return outputs_.channel(bus, channel); }
    // The host gives only the first `count` output buses from now on.
    void give_outputs(int count) { given_outputs_ = count; }
    // The host gives an output bus without channels (as it may for a bus it switched off).
    void remove_output_channels(int bus)
    {
        outputs_.buses()[bus].numChannels = 0;
        outputs_.buses()[bus].channelBuffers32 = nullptr;
    }
    [[nodiscard]] int output_count() const { return outputs_.count(); }
    [[nodiscard]] int output_channels(int bus) { return outputs_.buses()[bus].numChannels; }
    [[nodiscard]] int input_count() const { return inputs_.count(); }
    [[nodiscard]] int input_channels(int bus) { return inputs_.buses()[bus].numChannels; }

private:
    test_host::vst3::AudioBuses inputs_;
    test_host::vst3::AudioBuses outputs_;
    std::optional<int> given_outputs_;
    vst3_abi::ProcessData data_{};
};

// What one process call answered and allocated on the audio thread.
struct Vst3ProcessOutcome
{
    vst3_abi::tresult result = vst3_abi::kInternalError;
    std::uint64_t allocations = 0;
};

class Vst3PluginFixture
{
public:
    explicit Vst3PluginFixture(const std::string& bundle) : module_(module_for(bundle))
    {
        factory_ = module_.get_factory();
        if (factory_ == nullptr)
        {
            throw std::runtime_error("no factory");
        }
        vst3_abi::PClassInfo info{};
        if (factory_->vtbl->getClassInfo(factory_, 0, &info) != vst3_abi::kResultOk)
        {
            throw std::runtime_error("no class information");
        }
        void* out = nullptr;
        if (factory_->vtbl->createInstance(factory_, info.cid, iid(vst3_abi::iids::IComponent),
                                           &out) != vst3_abi::kResultOk)
        {
            throw std::runtime_error("createInstance failed");
        }
        component_ = static_cast<vst3_abi::IComponent*>(out);
        controller_ = query<vst3_abi::IEditController>(vst3_abi::iids::IEditController);
        processor_ = query<vst3_abi::IAudioProcessor>(vst3_abi::iids::IAudioProcessor);
        unit_info_ = query<vst3_abi::IUnitInfo>(vst3_abi::iids::IUnitInfo);
        if (component_->vtbl->base.initialize(component_, context_.unknown()) !=
                vst3_abi::kResultOk ||
            controller_->vtbl->setComponentHandler(controller_, handler_.handler()) !=
                vst3_abi::kResultOk)
        {
            throw std::runtime_error("initialisation failed");
        }
    }

    ~Vst3PluginFixture()
    {
        processor_->vtbl->setProcessing(processor_, 0);
        component_->vtbl->setActive(component_, 0);
        controller_->vtbl->setComponentHandler(controller_, nullptr);
        component_->vtbl->base.terminate(component_);
        for (void* object : {static_cast<void*>(unit_info_), static_cast<void*>(processor_),
                             static_cast<void*>(controller_), static_cast<void*>(component_),
                             static_cast<void*>(factory_)})
        {
            vst3_abi::unknown_vtbl(object)->release(object);
        }
    }

    Vst3PluginFixture(const Vst3PluginFixture&) = delete;
    Vst3PluginFixture& operator=(const Vst3PluginFixture&) = delete;

    vst3_abi::IComponent* component() const { return component_; }
    vst3_abi::IEditController* controller() const { return controller_; }
    vst3_abi::IAudioProcessor* processor() const { return processor_; }
    vst3_abi::IUnitInfo* unit_info() const { return unit_info_; }

    // The 31-bit hash hosts see as a parameter's id.
    [[nodiscard]] static vst3_abi::ParamID id(std::string_view text)
    {
        std::uint32_t h = 0;
        for (const char c : text)
        {
            h = h * 31 + static_cast<unsigned char>(c);
        }
        return h & 0x7FFFFFFF;
    }

    // --- Component and processor ---

    // setupProcessing, setActive and setProcessing; false when one of them refuses.
    bool activate(double sample_rate, vst3_abi::int32 max_block,
                  vst3_abi::int32 mode = vst3_abi::kRealtime)
    {
        vst3_abi::ProcessSetup setup{mode, vst3_abi::kSample32, max_block, sample_rate};
        return processor_->vtbl->setupProcessing(processor_, &setup) == vst3_abi::kResultOk &&
               component_->vtbl->setActive(component_, 1) == vst3_abi::kResultOk &&
               processor_->vtbl->setProcessing(processor_, 1) == vst3_abi::kResultOk;
    }

    // setProcessing and setActive off, as a host does before it changes the layout or setup.
    void deactivate()
    {
        processor_->vtbl->setProcessing(processor_, 0);
        component_->vtbl->setActive(component_, 0);
    }

    // IComponent::activateBus for an audio bus.
    vst3_abi::tresult activate_bus(vst3_abi::BusDirection direction, vst3_abi::int32 index,
                                   bool active)
    {
        return component_->vtbl->activateBus(component_, vst3_abi::kAudio, direction, index,
                                             active ? 1 : 0);
    }

    vst3_abi::tresult set_bus_arrangements(std::vector<vst3_abi::SpeakerArrangement> inputs,
                                           std::vector<vst3_abi::SpeakerArrangement> outputs)
    {
        return processor_->vtbl->setBusArrangements(
            processor_, inputs.data(), static_cast<vst3_abi::int32>(inputs.size()), outputs.data(),
            static_cast<vst3_abi::int32>(outputs.size()));
    }

    [[nodiscard]] vst3_abi::SpeakerArrangement bus_arrangement(vst3_abi::BusDirection direction,
                                                               vst3_abi::int32 index) const
    {
        vst3_abi::SpeakerArrangement arrangement = 0;
        if (processor_->vtbl->getBusArrangement(processor_, direction, index, &arrangement) !=
            vst3_abi::kResultOk)
        {
            throw std::runtime_error("getBusArrangement refused");
        }
        return arrangement;
    }

    [[nodiscard]] vst3_abi::BusInfo bus_info(vst3_abi::BusDirection direction,
                                             vst3_abi::int32 index) const
    {
        vst3_abi::BusInfo info{};
        if (component_->vtbl->getBusInfo(component_, vst3_abi::kAudio, direction, index, &info) !=
            vst3_abi::kResultOk)
        {
            throw std::runtime_error("getBusInfo refused");
        }
        return info;
    }

    // The channel count of every audio bus of one direction, as the current layout has them.
    [[nodiscard]] std::vector<int> bus_widths(vst3_abi::BusDirection direction) const
    {
        std::vector<int> widths;
        const vst3_abi::int32 count =
            component_->vtbl->getBusCount(component_, vst3_abi::kAudio, direction);
        for (vst3_abi::int32 index = 0; index < count; ++index)
        {
            widths.push_back(bus_info(direction, index).channelCount);
        }
        return widths;
    }

    // Audio buffers for every bus of the current layout.
    [[nodiscard]] std::unique_ptr<Vst3Audio> audio(int max_samples) const
    {
        return std::make_unique<Vst3Audio>(bus_widths(vst3_abi::kInput),
                                           bus_widths(vst3_abi::kOutput), max_samples);
    }

    [[nodiscard]] std::uint32_t latency() const
    {
        return processor_->vtbl->getLatencySamples(processor_);
    }

    // One process call on a thread marked as the audio thread.
    Vst3ProcessOutcome process(Vst3Audio& audio, vst3_abi::int32 samples,
                               test_host::vst3::ParameterChanges* changes = nullptr)
    {
        Vst3ProcessOutcome outcome;
        std::thread thread([&] { outcome = process_on_this_thread(audio, samples, changes); });
        thread.join();
        return outcome;
    }

    // One process call on the calling thread, marked as the audio thread for the call: for runs
    // of many calls on one thread of the test's own, which stands for the host's audio thread.
    Vst3ProcessOutcome process_on_this_thread(Vst3Audio& audio, vst3_abi::int32 samples,
                                              test_host::vst3::ParameterChanges* changes = nullptr)
    {
        vst3_abi::ProcessData& data = audio.data(samples, changes);
        Vst3ProcessOutcome outcome;
        const test_host::AudioThreadScope audio_thread;
        const std::uint64_t before = test_host::audio_thread_counts().allocations;
        outcome.result = processor_->vtbl->process(processor_, &data);
        outcome.allocations = test_host::audio_thread_counts().allocations - before;
        return outcome;
    }

    // --- State ---

    // The state stream's bytes ("<refused>" when getState refuses).
    [[nodiscard]] std::string save_state() const
    {
        test_host::vst3::MemoryStream stream;
        if (component_->vtbl->getState(component_, stream.stream()) != vst3_abi::kResultOk)
        {
            return "<refused>";
        }
        return stream.text();
    }

    vst3_abi::tresult load_state(const std::string& bytes)
    {
        test_host::vst3::MemoryStream stream(bytes);
        return component_->vtbl->setState(component_, stream.stream());
    }

    // --- Edit controller ---

    [[nodiscard]] std::vector<vst3_abi::ParameterInfo> parameters() const
    {
        std::vector<vst3_abi::ParameterInfo> infos(
            static_cast<std::size_t>(controller_->vtbl->getParameterCount(controller_)));
        for (std::size_t index = 0; index < infos.size(); ++index)
        {
            if (controller_->vtbl->getParameterInfo(controller_,
                                                    static_cast<vst3_abi::int32>(index),
                                                    &infos[index]) != vst3_abi::kResultOk)
            {
                throw std::runtime_error("getParameterInfo refused");
            }
        }
        return infos;
    }

    // The display text of a normalised value, as the host shows it beside the units.
    [[nodiscard]] std::string value_text(std::string_view parameter, double normalized) const
    {
        return value_text(id(parameter), normalized);
    }

    // The normalised value the plug-in reads from a typed text, or nothing when it refuses it.
    [[nodiscard]] std::optional<double> value_from_text(vst3_abi::ParamID parameter,
                                                        std::string_view text) const
    {
        std::u16string typed = utf16_of(text);
        double value = -1.0;
        if (controller_->vtbl->getParamValueByString(controller_, parameter, typed.data(),
                                                     &value) != vst3_abi::kResultOk)
        {
            return std::nullopt;
        }
        return value;
    }

    // The display text of a normalised value of a parameter given by its id.
    [[nodiscard]] std::string value_text(vst3_abi::ParamID parameter, double normalized) const
    {
        vst3_abi::String128 text{};
        if (controller_->vtbl->getParamStringByValue(controller_, parameter, normalized, text) !=
            vst3_abi::kResultOk)
        {
            return "<refused>";
        }
        return utf8_of(text);
    }

    [[nodiscard]] double normalized(std::string_view parameter) const
    {
        return controller_->vtbl->getParamNormalized(controller_, id(parameter));
    }

    vst3_abi::tresult set_normalized(std::string_view parameter, double value)
    {
        return controller_->vtbl->setParamNormalized(controller_, id(parameter), value);
    }

    [[nodiscard]] std::vector<vst3_abi::UnitInfo> units() const
    {
        std::vector<vst3_abi::UnitInfo> infos(
            static_cast<std::size_t>(unit_info_->vtbl->getUnitCount(unit_info_)));
        for (std::size_t index = 0; index < infos.size(); ++index)
        {
            if (unit_info_->vtbl->getUnitInfo(unit_info_, static_cast<vst3_abi::int32>(index),
                                              &infos[index]) != vst3_abi::kResultOk)
            {
                throw std::runtime_error("getUnitInfo refused");
            }
        }
        return infos;
    }

    // --- Host side ---

    // Runs what the plug-in queued for the host's main thread.
    void drain_main_thread()
    {
        while (run_loop_.run_pending() > 0)
        {
        }
    }

    // The restartComponent flags the host received so far, in order.
    [[nodiscard]] std::vector<vst3_abi::int32> restarts() const { return handler_.restarts(); }

private:
    static const char* iid(const vst3_abi::Iid& id)
    {
        return reinterpret_cast<const char*>(id.data());
    }

    // One module per bundle for the whole process, as a host keeps a library loaded.
    static test_host::vst3::Vst3Module& module_for(const std::string& bundle)
    {
        static std::map<std::string, std::unique_ptr<test_host::vst3::Vst3Module>> modules;
        auto& module = modules[bundle];
        if (!module)
        {
            module = std::make_unique<test_host::vst3::Vst3Module>(bundle);
        }
        return *module;
    }

    template <typename Interface>
    Interface* query(const vst3_abi::Iid& interface_id) const
    {
        void* out = nullptr;
        if (component_->vtbl->base.unknown.queryInterface(component_, iid(interface_id), &out) !=
            vst3_abi::kResultOk)
        {
            throw std::runtime_error("interface missing");
        }
        return static_cast<Interface*>(out);
    }

    test_host::vst3::Vst3Module& module_;
    test_host::vst3::HostRunLoop run_loop_;
    test_host::vst3::HostContext context_{&run_loop_};
    test_host::vst3::ComponentHandler handler_;
    vst3_abi::IPluginFactory* factory_ = nullptr;
    vst3_abi::IComponent* component_ = nullptr;
    vst3_abi::IEditController* controller_ = nullptr;
    vst3_abi::IAudioProcessor* processor_ = nullptr;
    vst3_abi::IUnitInfo* unit_info_ = nullptr;
};

} // namespace vorn::testing

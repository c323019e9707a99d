#pragma once

// One plug-in loaded from its .vst3 bundle with the test host's loader and driven as a VST3 host
// drives it: initialize, bus arrangements, setupProcessing, setActive, setProcessing, process;
// the host's run loop calls the event and timer handlers the plug-in registers on the main thread.

#include "bench_setup.hpp"
#include "main_thread_runner.hpp"
#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace bench
{

class Vst3Session
{
public:
    // Main thread: loads the bundle, creates its audio component and activates it at SAMPLE_RATE
    // for blocks of `block_samples` with every audio bus stereo; throws std::runtime_error on
    // failure.
    explicit Vst3Session(const std::string& bundle, std::uint32_t block_samples = BLOCK_SAMPLES);
    // Main thread: stops processing, deactivates, terminates and releases everything.
    ~Vst3Session();
    Vst3Session(const Vst3Session&) = delete;
    Vst3Session& operator=(const Vst3Session&) = delete;

    // Input bus 0, channel `channel`, for the host to fill.
    [[nodiscard]] std::vector<float>& input(int channel) { return inputs_->channel(0, channel); }
    // Audio thread: copies the next block of `noise` into every input channel, each bus's
    // channels after the bus before (as ClapSession::fill_inputs does).
    template <class Noise>
    void fill_inputs(Noise& noise)
    {
        std::size_t noise_channel = 0;
        for (int bus = 0; bus < inputs_->count(); ++bus)
        {
            for (int channel = 0; channel < inputs_->buses()[bus].numChannels; ++channel)
            {
                noise.copy_to(noise_channel++, inputs_->channel(bus, channel));
            }
        }
        noise.advance(block_samples_);
    }
    // Audio thread: one process call of a whole block with the given parameter changes (may be
    // null); throws when the plug-in refuses it.
    void process(test_host::vst3::ParameterChanges* changes);

private:
    test_host::vst3::Vst3Module module_;
    test_host::vst3::HostRunLoop run_loop_;
    test_host::vst3::HostContext context_{&run_loop_};
    test_host::vst3::EventList in_events_;
    test_host::vst3::EventList out_events_;
    test_host::vst3::ParameterChanges out_changes_;
    std::unique_ptr<test_host::vst3::AudioBuses> inputs_;
    std::unique_ptr<test_host::vst3::AudioBuses> outputs_;
    vorn::wrapper::vst3::abi::IPluginFactory* factory_ = nullptr;
    vorn::wrapper::vst3::abi::IComponent* component_ = nullptr;
    vorn::wrapper::vst3::abi::IAudioProcessor* processor_ = nullptr;
    std::unique_ptr<MainThreadService> service_;
    std::uint32_t block_samples_;
    bool initialized_ = false;
    bool active_ = false;
};

} // namespace bench

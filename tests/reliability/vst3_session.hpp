#pragma once

// One plug-in instance of a loaded VST3 module, set up as a host does: created from the
// factory's first class, initialised with a host context that offers the host's run loop, and
// given a component handler. Around it what the reliability tests need: its buses' channel
// counts, buffers and process data shaped for them, and the run loop driven on the main thread.

#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reliability
{

namespace vst3_abi = vorn::wrapper::vst3::abi;

class Vst3Session
{
public:
    // The calling thread is the instance's main thread.
    explicit Vst3Session(const test_host::vst3::Vst3Module& module);
    ~Vst3Session();
    Vst3Session(const Vst3Session&) = delete;
    Vst3Session& operator=(const Vst3Session&) = delete;

    [[nodiscard]] vst3_abi::IComponent* component() const { return component_; }
    [[nodiscard]] vst3_abi::IEditController* controller() const { return controller_; }
    [[nodiscard]] vst3_abi::IAudioProcessor* processor() const { return processor_; }
    [[nodiscard]] test_host::vst3::ComponentHandler& handler() { return handler_; }

    // The channel count of each audio bus of one direction, in bus order.
    [[nodiscard]] std::vector<int> bus_channels(vst3_abi::BusDirection direction) const;

    // setupProcessing, then setActive(true); false when either is refused.
    [[nodiscard]] bool activate(double sample_rate, std::int32_t max_block,
                                std::int32_t mode = vst3_abi::kRealtime);

    // Runs the host's run loop until nothing is pending, as the host's main loop would.
    void run_main_thread();
    // The host's run loop, which a plug frame offers to an editor.
    [[nodiscard]] test_host::vst3::HostRunLoop& run_loop() { return run_loop_; }

private:
    test_host::vst3::HostRunLoop run_loop_;
    test_host::vst3::HostContext context_{&run_loop_};
    test_host::vst3::ComponentHandler handler_;
    vst3_abi::IComponent* component_ = nullptr;
    vst3_abi::IEditController* controller_ = nullptr;
    vst3_abi::IAudioProcessor* processor_ = nullptr;
};

// Audio buses for the instance's current buses and the process data that points at them.
class Vst3Block
{
public:
    Vst3Block(const std::vector<int>& input_channels, const std::vector<int>& output_channels,
              std::uint32_t frames);

    [[nodiscard]] test_host::vst3::AudioBuses& inputs() { return inputs_; }
    [[nodiscard]] test_host::vst3::AudioBuses& outputs() { return outputs_; }
    // Process data for every sample of the buffers, with no changes, events or context.
    [[nodiscard]] vst3_abi::ProcessData& data() { return data_; }
    // Whether the first buses of both directions have the same channel count.
    [[nodiscard]] bool in_place_capable() const;
    // Makes the main output share the main input's channels, as a host processing in place does.
    void make_in_place();
    [[nodiscard]] bool in_place() const { return in_place_; }
    // The samples of one output channel (in place: the main input's).
    [[nodiscard]] const std::vector<float>& output(int bus, int channel);

private:
    std::vector<int> input_channels_;
    std::vector<int> output_channels_;
    test_host::vst3::AudioBuses inputs_;
    test_host::vst3::AudioBuses outputs_;
    vst3_abi::ProcessData data_{};
    bool in_place_ = false;
};

// Whether every output sample of every bus is finite; the first bad one is described in `where`.
[[nodiscard]] bool outputs_finite(Vst3Block& block, const std::vector<int>& output_channels,
                                  std::string& where);

} // namespace reliability

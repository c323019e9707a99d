#pragma once

#include "channel_buffer.hpp"
#include "port_layout.hpp"
#include "wrapper/clap/abi/plugin.hpp"
#include "wrapper/util/bus_activation.hpp"
#include "wrapper/vst3/abi/processing.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::wrapper::util
{

// One host bus: its array of per-channel sample pointers and its channel count.
struct HostChannels
{
    float* const* channels = nullptr;
    std::uint32_t channel_count = 0;
};

// The views of one sub-block that run_block takes. They borrow the mapper's storage and the
// host's memory and stay valid until the next map call, inside the process call that made them.
struct MappedBlock
{
    ChannelBuffer main;
    std::span<ChannelBuffer> aux_inputs;
    std::span<ChannelBuffer> aux_outputs;

    // Whether run_block may be called, as the mapper found it (runnable()).
    bool outputs_hold_samples = false;

    [[nodiscard]] AuxiliaryIo aux() const { return AuxiliaryIo{aux_inputs, aux_outputs}; }
    // Whether run_block may be called: every slice of the main output holds samples of the host's
    // (a layout without a main output: the host gave memory for at least one of its output
    // channels). A main output the host did not give, a main channel it left out, or a count of 0
    // (with any output channel) makes this false. Auxiliary outputs never do: what the host does
    // not give them is scratch memory.
    [[nodiscard]] bool runnable() const { return outputs_hold_samples; }
};

// Lays the host's audio buffers of one process call out as the plug-in's views, sub-block by
// sub-block: the main port in place in the host's output memory (with the input copied there when
// the host did not process in place), auxiliary inputs as private copies, auxiliary outputs in the
// host's memory, zeroed. Everything is allocated by allocate(), so mapping a sub-block of at most
// the announced maximum block allocates nothing. Audio thread, no locks.
//
// What the host does not give an auxiliary port (a bus it left out or switched off, a channel it
// left out) the plug-in finds silent: an input port reads zeros, an output channel writes into
// zeroed scratch memory of the mapper's, whose audio is discarded. The main ports stay as the
// host gives them, switched off or not: without main output memory a sub-block is not run.
//
// Host data is checked: channel counts beyond the layout are ignored, negative VST3 counts count
// as zero, and a null channel pointer is treated like a missing channel (an empty main output
// slice, scratch for an auxiliary output, a zeroed input).
class BufferMapper
{
public:
    // The mapper for an empty layout and 0 samples, as an instance has before activation.
    BufferMapper() = default;
    // The views point into the mapper's own storage: moving keeps them valid, copying would not.
    BufferMapper(const BufferMapper&) = delete;
    BufferMapper& operator=(const BufferMapper&) = delete;
    BufferMapper(BufferMapper&&) noexcept = default;
    BufferMapper& operator=(BufferMapper&&) noexcept = default;

    // Main thread, at activation after configure succeeded.
    [[nodiscard]] static BufferMapper allocate(const PortLayout& layout, std::uint32_t max_block);

    // Maps samples [offset, offset + count) of the host block. A count above the allocated
    // maximum makes the auxiliary input copies grow, which allocates. The same as taking the
    // host's buses and mapping one sub-block of them.
    MappedBlock map_clap(std::uint32_t offset, std::uint32_t count,
                         const clap::abi::clap_audio_buffer* inputs, std::uint32_t input_count,
                         const clap::abi::clap_audio_buffer* outputs, std::uint32_t output_count);
    MappedBlock map_vst3(std::uint32_t offset, std::uint32_t count, std::int32_t num_inputs,
                         const vst3::abi::AudioBusBuffers* inputs, std::int32_t num_outputs,
                         const vst3::abi::AudioBusBuffers* outputs);

    // Forgets the buses of the previous call and remembers the host's buses of this one; the
    // process walks take them once per call and then map each sub-block.
    void take_clap_buses(const clap::abi::clap_audio_buffer* inputs, std::uint32_t input_count,
                         const clap::abi::clap_audio_buffer* outputs, std::uint32_t output_count);
    // With an `activation`, the auxiliary buses the host switched off are left out whatever it
    // gives there; without one every bus counts as on.
    void take_vst3_buses(std::int32_t num_inputs, const vst3::abi::AudioBusBuffers* inputs,
                         std::int32_t num_outputs, const vst3::abi::AudioBusBuffers* outputs,
                         const BusActivation* activation = nullptr);
    // Maps samples [offset, offset + count) of the buses taken last.
    MappedBlock map_sub_block(std::uint32_t offset, std::uint32_t count);
    // Copies the main input of the buses taken last into the main output for samples
    // [from, frames) at once, so that the later sub-blocks of this call need no copy of their
    // own (the walks call it when a call turns out to have more than one sub-block). The result
    // is the same as copying sub-block by sub-block; when the host's channels overlap in a way
    // that would make a difference (one starting inside another), nothing is copied here and
    // every sub-block copies its own samples.
    void copy_main_input(std::uint32_t from, std::uint32_t frames);

    // The buses of one direction as either standard lays them out.
    struct HostBuses
    {
        const void* buses = nullptr;
        std::uint32_t count = 0;
        HostChannels (*bus_at)(const void* buses, std::uint32_t index) = nullptr;

        [[nodiscard]] HostChannels at(std::uint32_t index) const { return bus_at(buses, index); }
    };

    // The common mapping behind map_clap and map_vst3.
    MappedBlock map_block(std::uint32_t offset, std::uint32_t count, const HostBuses& inputs,
                          const HostBuses& outputs);

private:
    // One main output channel of the layout for the buses taken last: the host's output channel
    // (null when the host left it out) and what the plug-in finds there first: the host's input
    // channel (null when processed in place or without a host input) or, with `silence`, zeros.
    struct MainChannel
    {
        float* output = nullptr;
        const float* input = nullptr;
        bool silence = false;
    };

    // Without an activation (a CLAP host cannot switch ports off) every bus counts as on.
    void remember_host_buses(const HostBuses& inputs, const HostBuses& outputs,
                             const BusActivation* activation);
    // Fills main_channels_ for the buses just remembered; true when every main output channel of
    // the layout has host memory.
    [[nodiscard]] bool prepare_main_channels();
    [[nodiscard]] bool any_aux_output_given() const;
    [[nodiscard]] bool channels_may_overlap(std::uint32_t frames) const;
    void map_main(std::uint32_t offset, std::uint32_t count);
    void map_aux_inputs(std::uint32_t offset, std::uint32_t count);
    void map_aux_outputs(std::uint32_t offset, std::uint32_t count);

    bool has_main_in_ = false;
    bool has_main_out_ = false;

    std::vector<std::optional<HostChannels>> host_aux_inputs_;
    std::vector<std::optional<HostChannels>> host_aux_outputs_;
    std::optional<HostChannels> host_main_input_;
    std::optional<HostChannels> host_main_output_;

    // One slice per main output channel of the layout.
    std::vector<std::span<float>> main_slices_;
    std::vector<MainChannel> main_channels_;
    // Whether the host's outputs let a sub-block run (MappedBlock::runnable), for the buses taken
    // last.
    bool outputs_present_ = false;
    bool has_output_channels_ = false;
    // Whether copy_main_input ran for this call, and whether it copied the rest of the main input.
    bool rest_copy_tried_ = false;
    bool main_input_copied_ = false;
    // Per auxiliary port: one slice per channel, and the port's ChannelBuffer over them.
    std::vector<std::vector<std::span<float>>> aux_input_slices_;
    std::vector<std::vector<std::vector<float>>> aux_input_copies_;
    std::vector<ChannelBuffer> aux_input_blocks_;
    std::vector<std::vector<std::span<float>>> aux_output_slices_;
    std::vector<ChannelBuffer> aux_output_blocks_;
    // Per auxiliary output port, one vector of the maximum block per channel: where the plug-in
    // writes a channel the host did not give.
    std::vector<std::vector<std::vector<float>>> aux_output_scratch_;
};

} // namespace vorn::wrapper::util

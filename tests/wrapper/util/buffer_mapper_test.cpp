/*
 * Tests BufferMapper, which turns the host's CLAP or VST3 bus arrays into a MappedBlock of views:
 * main channels, auxiliary inputs and auxiliary outputs shaped by a PortLayout. Host buses are Bus
 * objects whose samples encode bus, channel and position, so check_views can tell from each value
 * where it came from and whether it was copied, zeroed or left alone. Buses are either mapped in
 * one call or taken once and then mapped per sub-block. The cases cover both standards, storage
 * reuse, null and negative host data, buses switched off through BusActivation, scratch outputs,
 * an empty mapper and copying the main input at once over aliased host memory.
 */
#include "wrapper/util/buffer_mapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using vorn::PortLayout;
using vorn::wrapper::clap::abi::clap_audio_buffer;
using vorn::wrapper::util::BufferMapper;
using vorn::wrapper::util::BusActivation;
using vorn::wrapper::util::MappedBlock;
namespace vst3 = vorn::wrapper::vst3::abi;

// Samples in each host channel.
constexpr std::uint32_t host_block = 128;
// The largest sub-block announced to allocate, the bound within which scratch and copies do not
// move.
constexpr std::uint32_t max_block = 128;

// One host bus: `channels` buffers of host_block samples, sample i of channel c holding
// base + c * 1000 + i, and the pointer array the host hands over.
struct Bus
{
    // For example, base 10000, channel 1 and sample 5 hold 11005. Every base used here keeps
    // values below 2^24, so floats hold them exactly.
    Bus(std::uint32_t channels, float base) : samples(channels), pointers(channels)
    {
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            samples[c].resize(host_block);
            for (std::uint32_t i = 0; i < host_block; ++i)
            {
                samples[c][i] = base + static_cast<float>(c * 1000 + i);
            }
            // pointers starts out aliasing samples, so a test can redirect or null a pointer (in
            // place, missing channel) and the sample data stays intact.
            pointers[c] = samples[c].data();
        }
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;

    // data32 is the pointer array, data64 is null, channel_count is the bus size, and latency and
    // constant_mask are 0.
    clap_audio_buffer clap() { return {pointers.data(), nullptr, size(), 0, 0}; }
    vst3::AudioBusBuffers vst3()
    {
        // Only the channel count and the 32-bit pointers are set; every other field stays zero.
        vst3::AudioBusBuffers bus{};
        bus.numChannels = static_cast<vst3::int32>(size());
        bus.channelBuffers32 = pointers.data();
        return bus;
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(pointers.size()); }
};

std::vector<clap_audio_buffer> clap_buses(std::vector<Bus>& buses)
{
    std::vector<clap_audio_buffer> out;
    for (auto& bus : buses)
    {
        out.push_back(bus.clap());
    }
    return out;
}

// Maps through the CLAP shapes or the VST3 shapes of the same buses.
enum class Standard
{
    Clap,
    Vst3,
};

// Maps the buses; with an activation, through the VST3 shapes with the buses it switched off.
MappedBlock map(BufferMapper& mapper, Standard standard, std::uint32_t offset, std::uint32_t count,
                std::vector<Bus>& inputs, std::vector<Bus>& outputs,
                std::vector<clap_audio_buffer>& clap_in, std::vector<clap_audio_buffer>& clap_out,
                std::vector<vst3::AudioBusBuffers>& vst3_in,
                std::vector<vst3::AudioBusBuffers>& vst3_out,
                const BusActivation* activation = nullptr)
{
    // Both shapes are rebuilt from the current pointers on every call. They are stored in the
    // caller's vectors so they outlive this call.
    clap_in = clap_buses(inputs);
    clap_out = clap_buses(outputs);
    vst3_in.clear();
    vst3_out.clear();
    for (auto& bus : inputs)
    {
        vst3_in.push_back(bus.vst3());
    }
    for (auto& bus : outputs)
    {
        vst3_out.push_back(bus.vst3());
    }
    switch (standard)
    {
    case Standard::Clap:
        return mapper.map_clap(offset, count, clap_in.data(),
                               static_cast<std::uint32_t>(clap_in.size()), clap_out.data(),
                               static_cast<std::uint32_t>(clap_out.size()));
    case Standard::Vst3:
        // map_vst3 takes no activation, so with one the buses are taken first and then mapped as a
        // single sub-block.
        if (activation != nullptr)
        {
            mapper.take_vst3_buses(static_cast<std::int32_t>(vst3_in.size()), vst3_in.data(),
                                   static_cast<std::int32_t>(vst3_out.size()), vst3_out.data(),
                                   activation);
            return mapper.map_sub_block(offset, count);
        }
        return mapper.map_vst3(offset, count, static_cast<std::int32_t>(vst3_in.size()),
                               vst3_in.data(), static_cast<std::int32_t>(vst3_out.size()),
                               vst3_out.data());
    }
    // Reached only if standard holds neither enumerator.
    return {};
}

constexpr std::array<std::uint32_t, 1> stereo_port = {2};
constexpr std::array<std::uint32_t, 2> two_stereo_ports = {2, 2};

// A sample the test wrote into a host input: its channel, position and bus base.
float input_value(float base, std::uint32_t channel, std::uint32_t index)
{
    return base + static_cast<float>(channel * 1000 + index);
}

// Bases far apart, so a value from one bus never equals one from another. A sidechain on bus b
// adds 1000000 * b: bus 1, channel 0, sample 3 is 1020003.
constexpr float main_in_base = 10000.0f;
constexpr float main_out_base = 50000.0f;
constexpr float sidechain_base = 20000.0f;
constexpr float aux_out_base = 60000.0f;

struct Case
{
    const char* name;
    PortLayout layout;
    std::vector<std::uint32_t> input_channels;  // per host input bus
    std::vector<std::uint32_t> output_channels; // per host output bus
    bool in_place;
    std::uint32_t offset;
    std::uint32_t count;
    // The expected block.runnable().
    bool runnable;
};

// Whether `data` points into one of the host's buses.
bool inside_host_memory(const float* data, std::vector<Bus>& buses)
{
    for (Bus& bus : buses)
    {
        for (const std::vector<float>& channel : bus.samples)
        {
            if (data >= channel.data() && data < channel.data() + channel.size())
            {
                return true;
            }
        }
    }
    return false;
}

// Checks every view against what the host handed over, for one case; an auxiliary bus the
// activation switched off counts as not given.
void check_views(const Case& row, const MappedBlock& block, std::vector<Bus>& inputs,
                 std::vector<Bus>& outputs, const std::string& where,
                 const BusActivation& activation = BusActivation())
{
    const PortLayout& layout = row.layout;
    EXPECT_EQ(block.runnable(), row.runnable) << where;
    EXPECT_EQ(block.main.samples(), row.count) << where;
    // Asserted rather than expected, because the loop below indexes slices by channel.
    ASSERT_EQ(block.main.channels(), layout.main_out_channels.value_or(0)) << where;

    const bool has_main_in = layout.main_in_channels.has_value();
    const bool has_main_out = layout.main_out_channels.has_value();
    // Main output: slices into the host's first output bus.
    for (std::uint32_t k = 0; k < block.main.channels(); ++k)
    {
        const auto slice = block.main.slices()[k];
        // Whether the host supplied main output channel k at all.
        const bool host_has = has_main_out && !outputs.empty() && k < outputs[0].size();
        if (!host_has || row.count == 0)
        {
            EXPECT_TRUE(slice.empty()) << where << " main " << k;
            continue;
        }
        // The main output is the host's own memory at the offset, never a copy.
        ASSERT_EQ(slice.data(), outputs[0].samples[k].data() + row.offset) << where;
        ASSERT_EQ(slice.size(), row.count) << where;
        const bool host_in = has_main_in && !inputs.empty() && k < inputs[0].size();
        for (std::uint32_t i = 0; i < row.count; ++i)
        {
            // Without host input for channel k, it reads silence when there is an input bus (mono
            // into stereo, channel 1 gives 0) and keeps the host's output values when no input bus
            // exists. In place, input and output share memory, so the output values show.
            // Otherwise the input is copied over.
            const float expected = !host_in       ? (has_main_in && !inputs.empty()
                                                         ? 0.0f
                                                         : input_value(main_out_base, k, row.offset + i))
                                   : row.in_place ? input_value(main_out_base, k, row.offset + i)
                                                  : input_value(main_in_base, k, row.offset + i);
            ASSERT_EQ(slice[i], expected) << where << " main " << k << " sample " << i;
        }
    }
    // Auxiliary inputs: private copies of the host's sidechain buses, zeros where missing.
    const std::uint32_t first_aux_in = has_main_in ? 1 : 0;
    ASSERT_EQ(block.aux_inputs.size(), layout.aux_in_ports.size()) << where;
    for (std::uint32_t port = 0; port < block.aux_inputs.size(); ++port)
    {
        const auto& buffer = block.aux_inputs[port];
        ASSERT_EQ(buffer.channels(), layout.aux_in_ports[port]) << where;
        const std::uint32_t bus = first_aux_in + port;
        for (std::uint32_t k = 0; k < buffer.channels(); ++k)
        {
            const auto slice = buffer.slices()[k];
            ASSERT_EQ(slice.size(), row.count) << where;
            const bool host_has =
                bus < inputs.size() && k < inputs[bus].size() && activation.active(true, bus);
            if (host_has)
            {
                // A sidechain is a private copy, so even a given bus must not be viewed in place.
                EXPECT_NE(slice.data(), inputs[bus].samples[k].data() + row.offset) << where;
            }
            for (std::uint32_t i = 0; i < row.count; ++i)
            {
                // For example, bus 1, channel 1, offset 64, i 0 expects 20000 + 1000000 + 1000 +
                // 64 = 1021064.
                const float expected =
                    host_has ? input_value(sidechain_base + 1000000.0f * static_cast<float>(bus), k,
                                           row.offset + i)
                             : 0.0f;
                ASSERT_EQ(slice[i], expected) << where << " aux in " << port << "/" << k;
            }
        }
    }
    // Auxiliary outputs: the host's memory, zeroed over the sub-block only; zeroed scratch memory
    // where the host gives none, and the memory of a bus it switched off left as it was.
    const std::uint32_t first_aux_out = has_main_out ? 1 : 0;
    ASSERT_EQ(block.aux_outputs.size(), layout.aux_out_ports.size()) << where;
    for (std::uint32_t port = 0; port < block.aux_outputs.size(); ++port)
    {
        const auto& buffer = block.aux_outputs[port];
        const std::uint32_t bus = first_aux_out + port;
        const bool bus_on = activation.active(false, bus);
        for (std::uint32_t k = 0; k < buffer.channels(); ++k)
        {
            const auto slice = buffer.slices()[k];
            ASSERT_EQ(slice.size(), row.count) << where << " aux out " << port << "/" << k;
            const bool host_gives = bus < outputs.size() && k < outputs[bus].size();
            if (!host_gives || !bus_on)
            {
                // With a count of zero the pointer may be anything, so its location is checked
                // only when count is nonzero.
                EXPECT_TRUE(row.count == 0 || !inside_host_memory(slice.data(), outputs))
                    << where << " aux out " << port << "/" << k;
                EXPECT_EQ(std::vector<float>(slice.begin(), slice.end()),
                          std::vector<float>(row.count, 0.0f))
                    << where << " aux out " << port << "/" << k;
            }
            if (!host_gives)
            {
                continue;
            }
            if (bus_on)
            {
                ASSERT_EQ(slice.data(), outputs[bus].samples[k].data() + row.offset) << where;
            }
            const auto& host = outputs[bus].samples[k];
            // The whole host channel is checked. With offset 32 and count 64, only samples 32 to
            // 95 are zero and the rest keep their aux_out values; a switched-off bus keeps every
            // sample.
            for (std::uint32_t i = 0; i < host_block; ++i)
            {
                const bool zeroed = bus_on && i >= row.offset && i < row.offset + row.count;
                ASSERT_EQ(host[i], zeroed ? 0.0f : input_value(aux_out_base, k, i)) << where;
            }
        }
    }
}

TEST(BufferMapper, MapsTheHostsBusesForBothStandards)
{
    const PortLayout stereo{2, 2};
    const PortLayout stereo_sidechain{2, 2, stereo_port};
    const PortLayout two_sidechains{2, 2, two_stereo_ports};
    const PortLayout crossover{2, 2, {}, two_stereo_ports};
    const PortLayout aux_only{std::nullopt, std::nullopt, stereo_port, stereo_port};
    // In this table runnable is false exactly where count is zero, or where host output bus 0 is
    // missing or shorter than the layout's first output.
    const Case cases[] = {
        {"in place", stereo, {2}, {2}, true, 0, 128, true},
        {"copied into the output", stereo, {2}, {2}, false, 0, 128, true},
        {"mono input into stereo", stereo, {1}, {2}, false, 0, 128, true},
        {"mono input into stereo in place", stereo, {1}, {2}, true, 0, 128, true},
        {"sub-block at 64 of 32", stereo_sidechain, {2, 2}, {2}, false, 64, 32, true},
        {"sidechain the host does not give", stereo_sidechain, {2}, {2}, false, 0, 64, true},
        {"mono sidechain into a stereo port", stereo_sidechain, {2, 1}, {2}, false, 0, 64, true},
        {"two sidechains on three buses", two_sidechains, {2, 2, 2}, {2}, false, 16, 48, true},
        {"second sidechain missing", two_sidechains, {2, 2}, {2}, false, 0, 32, true},
        {"auxiliary outputs zeroed", crossover, {2}, {2, 2, 2}, false, 32, 64, true},
        {"auxiliary output missing", crossover, {2}, {2, 2}, false, 0, 64, true},
        {"auxiliary output with one channel short", crossover, {2}, {2, 2, 1}, false, 0, 64, true},
        {"every auxiliary output missing", crossover, {2}, {2}, false, 16, 64, true},
        {"main output without channels", crossover, {2}, {0, 2, 2}, false, 0, 64, false},
        {"count of zero with auxiliary outputs", crossover, {2}, {2}, false, 0, 0, false},
        {"main output with one channel short", stereo, {2}, {1}, false, 0, 64, false},
        {"no output bus", stereo, {2}, {}, false, 0, 64, false},
        {"extra host channels are not used", stereo, {4}, {4}, false, 0, 64, true},
        {"count of zero", stereo, {2}, {2}, false, 0, 0, false},
        {"no input bus", stereo, {}, {2}, false, 0, 64, true},
        {"auxiliary ports only", aux_only, {2}, {2}, false, 8, 16, true},
        {"auxiliary ports only, no output given", aux_only, {2}, {}, false, 8, 16, false},
        {"auxiliary ports only, output without channels", aux_only, {2}, {0}, false, 8, 16, false},
    };
    for (const Standard standard : {Standard::Clap, Standard::Vst3})
    {
        for (const auto& row : cases)
        {
            const std::string where =
                std::string(standard == Standard::Clap ? "CLAP " : "VST3 ") + row.name;
            std::vector<Bus> inputs;
            std::vector<Bus> outputs;
            for (std::size_t b = 0; b < row.input_channels.size(); ++b)
            {
                // Bus 0 gets the main input base only when the layout has a main input; every
                // other bus gets the same sidechain base check_views expects.
                const float base = b == 0 && row.layout.main_in_channels
                                       ? main_in_base
                                       : sidechain_base + 1000000.0f * static_cast<float>(b);
                inputs.emplace_back(row.input_channels[b], base);
            }
            for (std::size_t b = 0; b < row.output_channels.size(); ++b)
            {
                const bool main = b == 0 && row.layout.main_out_channels;
                outputs.emplace_back(row.output_channels[b], main ? main_out_base : aux_out_base);
            }
            // Every in-place row has input bus 0 no wider than output bus 0, so the pointers
            // copied here exist. The input samples themselves are left unused.
            if (row.in_place)
            {
                // The host hands the same channel memory as input and output.
                for (std::size_t c = 0; c < inputs[0].size(); ++c)
                {
                    inputs[0].pointers[c] = outputs[0].pointers[c];
                }
            }
            // A fresh mapper for each row and standard, so no state carries over.
            BufferMapper mapper = BufferMapper::allocate(row.layout, max_block);
            std::vector<clap_audio_buffer> clap_in;
            std::vector<clap_audio_buffer> clap_out;
            std::vector<vst3::AudioBusBuffers> vst3_in;
            std::vector<vst3::AudioBusBuffers> vst3_out;
            const MappedBlock block = map(mapper, standard, row.offset, row.count, inputs, outputs,
                                          clap_in, clap_out, vst3_in, vst3_out);
            check_views(row, block, inputs, outputs, where);
        }
    }
}

// The process walks take the host's buses once per call and then map each sub-block.
TEST(BufferMapper, BusesTakenOnceMapEverySubBlockOfTheCall)
{
    const PortLayout layout{2, 2, stereo_port};
    for (const Standard standard : {Standard::Clap, Standard::Vst3})
    {
        std::vector<Bus> inputs;
        inputs.emplace_back(2, main_in_base);
        inputs.emplace_back(2, sidechain_base + 1000000.0f);
        std::vector<Bus> outputs;
        outputs.emplace_back(2, main_out_base);
        auto clap_in = clap_buses(inputs);
        auto clap_out = clap_buses(outputs);
        std::array<vst3::AudioBusBuffers, 2> vst3_in{inputs[0].vst3(), inputs[1].vst3()};
        vst3::AudioBusBuffers vst3_out = outputs[0].vst3();
        BufferMapper mapper = BufferMapper::allocate(layout, max_block);
        if (standard == Standard::Clap)
        {
            // The buses are taken once, before any sub-block is mapped.
            mapper.take_clap_buses(clap_in.data(), 2, clap_out.data(), 1);
        }
        else
        {
            mapper.take_vst3_buses(2, vst3_in.data(), 1, &vst3_out);
        }
        // Sub-blocks at 0, 40 and 100 cover the whole 128-sample host block without gaps.
        for (const auto& [offset, count] : {std::pair{0u, 40u}, {40u, 60u}, {100u, 28u}})
        {
            const Case row{"sub-block", layout, {2, 2}, {2}, false, offset, count, true};
            const std::string where = std::string(standard == Standard::Clap ? "CLAP " : "VST3 ") +
                                      "sub-block at " + std::to_string(offset);
            check_views(row, mapper.map_sub_block(offset, count), inputs, outputs, where);
        }
    }
}

TEST(BufferMapper, RepeatedSubBlocksReuseTheirStorage)
{
    const PortLayout layout{2, 2, stereo_port};
    BufferMapper mapper = BufferMapper::allocate(layout, max_block);
    std::vector<Bus> inputs;
    inputs.emplace_back(2, main_in_base);
    inputs.emplace_back(2, sidechain_base);
    std::vector<Bus> outputs;
    outputs.emplace_back(2, main_out_base);
    auto clap_in = clap_buses(inputs);
    auto clap_out = clap_buses(outputs);
    // Start of the first sub-block's sidechain copy, which later sub-blocks are compared against.
    const float* first_copy = nullptr;
    for (const auto& [offset, count] : {std::pair{0u, 128u}, {0u, 1u}, {64u, 32u}, {96u, 32u}})
    {
        const MappedBlock block =
            mapper.map_clap(offset, count, clap_in.data(), 2, clap_out.data(), 1);
        const float* copy = block.aux_inputs[0].slices()[0].data();
        if (first_copy == nullptr)
        {
            first_copy = copy;
        }
        // Within the announced maximum the copies are resized in place, never reallocated.
        EXPECT_EQ(copy, first_copy);
        // Checks the copy's last sample: with offset 64 and count 32, index 95 of channel 1 must
        // be 20000 + 1000 + 95 = 21095.
        EXPECT_EQ(block.aux_inputs[0].channel(1)[count - 1],
                  input_value(sidechain_base, 1, offset + count - 1));
    }
}

TEST(BufferMapper, UntrustedHostDataIsHandledSafely)
{
    const PortLayout layout{2, 2, stereo_port, stereo_port};
    BufferMapper mapper = BufferMapper::allocate(layout, max_block);
    std::vector<Bus> inputs;
    inputs.emplace_back(2, main_in_base);
    inputs.emplace_back(2, sidechain_base);
    std::vector<Bus> outputs;
    outputs.emplace_back(2, main_out_base);
    outputs.emplace_back(2, aux_out_base);
    // Null channel pointers: an input channel reads as silence, an output channel is missing.
    inputs[0].pointers[1] = nullptr;
    // The sidechain's first channel is null while its second keeps its data.
    inputs[1].pointers[0] = nullptr;
    auto clap_in = clap_buses(inputs);
    auto clap_out = clap_buses(outputs);
    MappedBlock block = mapper.map_clap(0, 16, clap_in.data(), 2, clap_out.data(), 2);
    EXPECT_TRUE(block.runnable());
    EXPECT_EQ(block.main.channel(0)[5], input_value(main_in_base, 0, 5));
    // The main input's channel 1 is null, so output channel 1 holds silence rather than host data.
    EXPECT_EQ(block.main.channel(1)[5], 0.0f);
    EXPECT_EQ(block.aux_inputs[0].channel(0)[5], 0.0f);
    EXPECT_EQ(block.aux_inputs[0].channel(1)[5], input_value(sidechain_base, 1, 5));

    // A null auxiliary output channel is written into scratch memory.
    outputs[1].pointers[1] = nullptr;
    clap_out = clap_buses(outputs);
    block = mapper.map_clap(0, 16, clap_in.data(), 2, clap_out.data(), 2);
    EXPECT_TRUE(block.runnable());
    EXPECT_EQ(block.aux_outputs[0].channel(1).size(), 16u);
    EXPECT_FALSE(inside_host_memory(block.aux_outputs[0].channel(1).data(), outputs));
    EXPECT_EQ(block.aux_outputs[0].channel(0).data(), outputs[1].samples[0].data());

    // Null bus arrays and negative VST3 counts.
    block = mapper.map_clap(0, 16, nullptr, 2, nullptr, 2);
    EXPECT_FALSE(block.runnable());
    EXPECT_EQ(block.aux_inputs[0].channel(0)[0], 0.0f);
    auto bus = outputs[0].vst3();
    bus.numChannels = -2;
    // A negative input count with no array, and an output bus claiming -2 channels.
    block = mapper.map_vst3(0, 16, -1, nullptr, 1, &bus);
    EXPECT_FALSE(block.runnable());
    clap_audio_buffer no_channels = outputs[0].clap();
    // The output bus claims 2 channels but has no pointer array.
    no_channels.data32 = nullptr;
    block = mapper.map_clap(0, 16, nullptr, 0, &no_channels, 1);
    EXPECT_FALSE(block.runnable());
}

// VST3 hosts switch buses off with activateBus and may still hand them over, with or without
// memory. A switched-off sidechain reads silence and a switched-off auxiliary output writes into
// scratch, leaving the host's memory alone; the main buses are used as given.
TEST(BufferMapper, BusesTheHostSwitchedOffAreLeftOut)
{
    // Main stereo input and output, one stereo sidechain and two stereo auxiliary outputs.
    const PortLayout layout{2, 2, stereo_port, two_stereo_ports};
    struct Row
    {
        const char* name;
        std::vector<std::uint32_t> inputs_off;
        std::vector<std::uint32_t> outputs_off;
        std::vector<std::uint32_t> output_channels;
    };
    const Row rows[] = {
        {"every bus on", {}, {}, {2, 2, 2}},
        {"sidechain off", {1}, {}, {2, 2, 2}},
        {"first auxiliary output off", {}, {1}, {2, 2, 2}},
        {"second auxiliary output off and without channels", {}, {2}, {2, 2, 0}},
        {"both auxiliary outputs off and left out", {}, {1, 2}, {2}},
        {"main buses off", {0}, {0}, {2, 2, 2}},
        {"every bus off", {0, 1}, {0, 1, 2}, {2, 2, 2}},
    };
    for (const Row& row : rows)
    {
        // Sized for the two input buses and three output buses used here. The first argument of
        // set_active and active selects inputs.
        BusActivation activation(2, 3);
        for (const std::uint32_t bus : row.inputs_off)
        {
            activation.set_active(true, bus, false);
        }
        for (const std::uint32_t bus : row.outputs_off)
        {
            activation.set_active(false, bus, false);
        }
        std::vector<Bus> inputs;
        inputs.emplace_back(2, main_in_base);
        inputs.emplace_back(2, sidechain_base + 1000000.0f);
        std::vector<Bus> outputs;
        for (std::size_t b = 0; b < row.output_channels.size(); ++b)
        {
            outputs.emplace_back(row.output_channels[b], b == 0 ? main_out_base : aux_out_base);
        }
        BufferMapper mapper = BufferMapper::allocate(layout, max_block);
        std::vector<clap_audio_buffer> clap_in;
        std::vector<clap_audio_buffer> clap_out;
        std::vector<vst3::AudioBusBuffers> vst3_in;
        std::vector<vst3::AudioBusBuffers> vst3_out;
        const MappedBlock block = map(mapper, Standard::Vst3, 32, 64, inputs, outputs, clap_in,
                                      clap_out, vst3_in, vst3_out, &activation);
        // Every row is expected runnable, even with the main buses off, because the main buses are
        // used as given.
        const Case expected{row.name, layout, {2, 2}, row.output_channels, false, 32, 64, true};
        check_views(expected, block, inputs, outputs, row.name, activation);
    }
}

// Scratch memory is made at allocation: each sub-block finds it zeroed at the same place, one
// channel apart from every other, up to the maximum block.
TEST(BufferMapper, ScratchOutputsAreZeroedForEverySubBlockWithoutMoving)
{
    // The host gives only the main output, so both auxiliary ports, four channels, live in
    // scratch.
    const PortLayout layout{2, 2, {}, two_stereo_ports};
    BufferMapper mapper = BufferMapper::allocate(layout, max_block);
    std::vector<Bus> outputs;
    outputs.emplace_back(2, main_out_base);
    auto clap_out = clap_buses(outputs);
    // Null inputs with a count of zero: this layout takes no input.
    mapper.take_clap_buses(nullptr, 0, clap_out.data(), 1);
    std::vector<const float*> first;
    for (const auto& [offset, count] :
         {std::pair{0u, 64u}, {64u, 64u}, {0u, max_block}, {100u, 1u}})
    {
        const MappedBlock block = mapper.map_sub_block(offset, count);
        EXPECT_TRUE(block.runnable()) << offset;
        std::vector<const float*> starts;
        for (const vorn::ChannelBuffer& port : block.aux_outputs)
        {
            for (std::size_t k = 0; k < port.channels(); ++k)
            {
                const std::span<float> samples = port.channel(k);
                ASSERT_EQ(samples.size(), count) << offset;
                EXPECT_EQ(std::vector<float>(samples.begin(), samples.end()),
                          std::vector<float>(count, 0.0f))
                    << offset;
                starts.push_back(samples.data());
                // What the plug-in leaves there is not seen by the next sub-block.
                std::fill(samples.begin(), samples.end(), 5.0f);
            }
        }
        if (first.empty())
        {
            first = starts;
        }
        // Each sub-block's scratch channels start at the same addresses as the first one's.
        EXPECT_EQ(starts, first) << offset;
    }
    for (std::size_t a = 0; a < first.size(); ++a)
    {
        for (std::size_t b = a + 1; b < first.size(); ++b)
        {
            // Channels lie at least max_block samples apart, so no two overlap even at the largest
            // sub-block.
            EXPECT_GE(std::abs(first[a] - first[b]), static_cast<std::ptrdiff_t>(max_block))
                << a << " and " << b;
        }
    }
}

TEST(BufferMapper, AnEmptyMapperMapsNothing)
{
    // A default mapper has no layout: it maps no channels and is runnable even with null arrays.
    BufferMapper mapper;
    const MappedBlock block = mapper.map_clap(0, 64, nullptr, 0, nullptr, 0);
    EXPECT_EQ(block.main.channels(), 0u);
    EXPECT_TRUE(block.aux_inputs.empty());
    EXPECT_TRUE(block.aux_outputs.empty());
    EXPECT_TRUE(block.runnable());
}

} // namespace

namespace
{

// Host channels carved out of one arena, so that a case can make them share memory.
struct ArenaCase
{
    const char* name;
    // Where each channel starts in the arena.
    std::array<std::size_t, 2> main_in;
    std::array<std::size_t, 2> main_out;
    std::size_t sidechain;
    std::size_t aux_out;
};

// The edges split the call into sub-blocks of 16, 24 and 56 frames.
constexpr std::uint32_t arena_frames = 96;
constexpr std::array<std::uint32_t, 4> arena_edges = {0, 16, 40, arena_frames};

// Runs one call of the walk's steps over the arena, with the plug-in's work standing in as
// "double the main channels and add the sidechain": taking the buses, then mapping and processing
// each sub-block, optionally copying the rest of the main input at once from the second on.
std::vector<float> run_call(const ArenaCase& row, bool copy_at_once)
{
    // Every arena sample holds a distinct value (i + 0.5), so a misplaced or repeated copy changes
    // the result.
    std::vector<float> arena(8 * arena_frames);
    for (std::size_t i = 0; i < arena.size(); ++i)
    {
        arena[i] = static_cast<float>(i) + 0.5f;
    }
    const auto at = [&arena](std::size_t start) { return arena.data() + start; };
    std::array<float*, 2> main_in{at(row.main_in[0]), at(row.main_in[1])};
    std::array<float*, 1> sidechain{at(row.sidechain)};
    std::array<float*, 2> main_out{at(row.main_out[0]), at(row.main_out[1])};
    std::array<float*, 1> aux_out{at(row.aux_out)};
    const std::array<clap_audio_buffer, 2> inputs{
        clap_audio_buffer{main_in.data(), nullptr, 2, 0, 0},
        clap_audio_buffer{sidechain.data(), nullptr, 1, 0, 0}};
    const std::array<clap_audio_buffer, 2> outputs{
        clap_audio_buffer{main_out.data(), nullptr, 2, 0, 0},
        clap_audio_buffer{aux_out.data(), nullptr, 1, 0, 0}};
    constexpr std::array<std::uint32_t, 1> mono_port = {1};
    // Mono sidechain and auxiliary ports, with room for the whole call as one block.
    BufferMapper mapper =
        BufferMapper::allocate(PortLayout{2, 2, mono_port, mono_port}, arena_frames);
    mapper.take_clap_buses(inputs.data(), 2, outputs.data(), 2);
    for (std::size_t edge = 0; edge + 1 < arena_edges.size(); ++edge)
    {
        // Done once, before the second sub-block is mapped, starting at that sub-block's edge.
        if (copy_at_once && edge == 1)
        {
            mapper.copy_main_input(arena_edges[edge], arena_frames);
        }
        const MappedBlock block =
            mapper.map_sub_block(arena_edges[edge], arena_edges[edge + 1] - arena_edges[edge]);
        EXPECT_TRUE(block.runnable()) << row.name;
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            const std::span<float> samples = block.main.channel(channel);
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                // Writing back into the main channel means a later sub-block that read from a
                // wrongly aliased place would see altered values.
                samples[i] = 2.0f * samples[i] + block.aux_inputs[0].channel(0)[i];
            }
        }
    }
    return arena;
}

TEST(BufferMapper, CopyingTheMainInputAtOnceGivesWhatSubBlockCopiesGive)
{
    // Offsets are in samples; the arena holds 8 channels of arena_frames.
    constexpr std::size_t n = arena_frames;
    // "sidechain is an output channel" puts the sidechain on main_out[1], and "input starts inside
    // the output" puts main_in[0] 8 samples into main_out[0].
    const std::vector<ArenaCase> rows{
        {"separate buffers", {0, n}, {2 * n, 3 * n}, 4 * n, 5 * n},
        {"in place", {0, n}, {0, n}, 4 * n, 5 * n},
        {"one channel in place", {0, n}, {0, 3 * n}, 4 * n, 5 * n},
        {"inputs crossed onto the outputs", {n, 0}, {0, n}, 4 * n, 5 * n},
        {"sidechain is an output channel", {0, n}, {2 * n, 3 * n}, 3 * n, 5 * n},
        {"input starts inside the output", {2 * n + 8, n}, {2 * n, 4 * n}, 6 * n, 7 * n},
        {"output starts inside the input", {2 * n, n}, {2 * n + 8, 4 * n}, 6 * n, 7 * n},
        {"outputs overlap", {0, n}, {2 * n, 2 * n + 24}, 6 * n, 7 * n},
        {"aux output overlaps the main output", {0, n}, {2 * n, 4 * n}, 6 * n, 2 * n + 4},
    };
    for (const ArenaCase& row : rows)
    {
        // Both runs must leave the whole arena with the same contents, aliasing included.
        EXPECT_EQ(run_call(row, true), run_call(row, false)) << row.name;
    }
}

} // namespace

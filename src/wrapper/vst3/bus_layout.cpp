/*
 * Turns a PortLayout into the audio buses a VST3 host sees and fills the host's BusInfo records.
 * audio_bus_count and describe_audio_bus give the per-direction count and the bus at an index.
 * most_audio_buses, find_matching_layout and reports_arrangements compare layouts against those
 * counts and against the host's speaker arrangements. The fill functions write complete records
 * from a BusDescription. Nothing is stored between calls; every result is computed from the layout
 * passed in.
 */
#include "wrapper/vst3/bus_layout.hpp"

#include "wrapper/vst3/speaker_arrangement.hpp"
#include "wrapper/vst3/text_fields.hpp"

#include <algorithm>
#include <cstring>

namespace vorn::wrapper::vst3
{
namespace
{

// Any direction other than kInput reads the output side, so public callers reject other directions
// before calling this.
bool has_main(const PortLayout& layout, abi::BusDirection direction)
{
    return direction == abi::kInput ? layout.main_in_channels.has_value()
                                    : layout.main_out_channels.has_value();
}

// The span views the layout's own port list and is valid only while `layout` is.
std::span<const std::uint32_t> aux_ports(const PortLayout& layout, abi::BusDirection direction)
{
    return direction == abi::kInput ? layout.aux_in_ports : layout.aux_out_ports;
}

} // namespace

// For example, a main output plus two auxiliary outputs gives 3, and no main input with one
// auxiliary input gives 1.
std::int32_t audio_bus_count(const PortLayout& layout, abi::BusDirection direction)
{
    if (direction != abi::kInput && direction != abi::kOutput)
    {
        return 0;
    }
    return static_cast<std::int32_t>(aux_ports(layout, direction).size()) +
           (has_main(layout, direction) ? 1 : 0);
}

// An empty span of layouts gives 0.
std::size_t most_audio_buses(std::span<const PortLayout> layouts, abi::BusDirection direction)
{
    std::size_t most = 0;
    for (const PortLayout& layout : layouts)
    {
        most = std::max(most, static_cast<std::size_t>(audio_bus_count(layout, direction)));
    }
    return most;
}

std::optional<BusDescription> describe_audio_bus(const PortLayout& layout,
                                                 abi::BusDirection direction, std::int32_t index)
{
    if (direction != abi::kInput && direction != abi::kOutput)
    {
        return std::nullopt;
    }
    const bool main = has_main(layout, direction);
    // Index 0 is the main bus only when one exists; without a main bus, index 0 is the first
    // auxiliary port.
    if (index == 0 && main)
    {
        if (direction == abi::kInput)
        {
            return BusDescription{*layout.main_in_channels, layout.main_in_name(), abi::kMain};
        }
        return BusDescription{*layout.main_out_channels, layout.main_out_name(), abi::kMain};
    }
    // Computed in 64 bits so subtracting 1 from the lowest int32 cannot overflow. For example,
    // with a main bus, index 2 gives auxiliary position 1, and a negative index gives a negative
    // position and no bus.
    const std::int64_t position = std::int64_t{index} - (main ? 1 : 0);
    const auto ports = aux_ports(layout, direction);
    if (position < 0 || position >= static_cast<std::int64_t>(ports.size()))
    {
        return std::nullopt;
    }
    const auto aux = static_cast<std::size_t>(position);
    // An auxiliary port without a name is reported with an empty string.
    auto name = direction == abi::kInput ? layout.aux_in_name(aux) : layout.aux_out_name(aux);
    return BusDescription{ports[aux], std::move(name).value_or(std::string()), abi::kAux};
}

std::optional<std::size_t> find_matching_layout(std::span<const PortLayout> layouts,
                                                std::span<const abi::SpeakerArrangement> inputs,
                                                std::span<const abi::SpeakerArrangement> outputs)
{
    for (std::size_t i = 0; i < layouts.size(); ++i)
    {
        const PortLayout& layout = layouts[i];
        // Checking the counts first guarantees that inputs[0] and outputs[0] exist when a main bus
        // is then compared, because a main bus makes the count at least 1.
        if (static_cast<std::size_t>(audio_bus_count(layout, abi::kInput)) != inputs.size() ||
            static_cast<std::size_t>(audio_bus_count(layout, abi::kOutput)) != outputs.size())
        {
            continue;
        }
        if (layout.main_in_channels &&
            static_cast<std::uint32_t>(speaker_count(inputs[0])) != *layout.main_in_channels)
        {
            continue;
        }
        if (layout.main_out_channels &&
            static_cast<std::uint32_t>(speaker_count(outputs[0])) != *layout.main_out_channels)
        {
            continue;
        }
        // Auxiliary outputs follow the main output in the host's list, so with a main output,
        // auxiliary port j is compared with outputs[1 + j].
        const std::size_t first_aux_out = layout.main_out_channels ? 1 : 0;
        bool aux_outputs_match = true;
        // The indices stay in range because the output count already matched. After the first
        // mismatch, the && short-circuit stops speaker_count from being called again.
        for (std::size_t j = 0; j < layout.aux_out_ports.size(); ++j)
        {
            aux_outputs_match =
                aux_outputs_match &&
                static_cast<std::uint32_t>(speaker_count(outputs[first_aux_out + j])) ==
                    layout.aux_out_ports[j];
        }
        if (aux_outputs_match)
        {
            return i;
        }
    }
    return std::nullopt;
}

bool reports_arrangements(const PortLayout& layout, std::span<const abi::SpeakerArrangement> inputs,
                          std::span<const abi::SpeakerArrangement> outputs)
{
    // Stricter than find_matching_layout: every bus, auxiliary inputs included, must map through
    // arrangement_for_channels to exactly the arrangement asked for, not just the same speaker
    // count.
    const auto matches =
        [&layout](abi::BusDirection direction, std::span<const abi::SpeakerArrangement> asked)
    {
        if (static_cast<std::size_t>(audio_bus_count(layout, direction)) != asked.size())
        {
            return false;
        }
        for (std::size_t index = 0; index < asked.size(); ++index)
        {
            const auto bus =
                describe_audio_bus(layout, direction, static_cast<std::int32_t>(index));
            if (!bus || arrangement_for_channels(bus->channels) != asked[index])
            {
                return false;
            }
        }
        return true;
    };
    return matches(abi::kInput, inputs) && matches(abi::kOutput, outputs);
}

void fill_bus_info(abi::BusInfo& info, abi::BusDirection direction, const BusDescription& bus)
{
    // Zeroing first leaves every field not set below at zero, along with the unused tail of the
    // name buffer.
    std::memset(&info, 0, sizeof info);
    info.mediaType = abi::kAudio;
    info.direction = direction;
    // The unsigned channel count is narrowed to the host's signed field.
    info.channelCount = static_cast<abi::int32>(bus.channels);
    copy_to_tchar(info.name, bus.name);
    info.busType = bus.type;
    info.flags = abi::kDefaultActive;
}

void fill_event_bus_info(abi::BusInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.mediaType = abi::kEvent;
    info.direction = abi::kInput;
    info.channelCount = 16;
    copy_to_tchar(info.name, "Note Input");
    info.busType = abi::kMain;
    info.flags = abi::kDefaultActive;
}

} // namespace vorn::wrapper::vst3

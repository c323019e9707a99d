#pragma once

// How a PortLayout appears to a VST3 host as audio buses: bus 0 of a direction is the main port
// when the layout has one, the auxiliary ports follow in order.

#include "port_layout.hpp"
#include "wrapper/vst3/abi/component.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn::wrapper::vst3
{

struct BusDescription
{
    std::uint32_t channels = 0;
    std::string name;
    abi::BusType type = abi::kMain;
};

// Audio buses of `direction` (kInput or kOutput); 0 for any other direction.
[[nodiscard]] std::int32_t audio_bus_count(const PortLayout& layout, abi::BusDirection direction);

// The most audio buses of `direction` that any of `layouts` has.
[[nodiscard]] std::size_t most_audio_buses(std::span<const PortLayout> layouts,
                                           abi::BusDirection direction);

// The bus at `index`; absent for a direction other than kInput and kOutput or an index that
// names no bus.
[[nodiscard]] std::optional<BusDescription>
describe_audio_bus(const PortLayout& layout, abi::BusDirection direction, std::int32_t index);

// The first layout whose bus counts match and whose main buses (and auxiliary outputs) have the
// requested speaker counts; auxiliary inputs count only by number.
[[nodiscard]] std::optional<std::size_t>
find_matching_layout(std::span<const PortLayout> layouts,
                     std::span<const abi::SpeakerArrangement> inputs,
                     std::span<const abi::SpeakerArrangement> outputs);

// Whether `layout` has exactly the buses asked for and reports for each exactly the arrangement
// asked for it (getBusArrangement would read back the same lists).
[[nodiscard]] bool reports_arrangements(const PortLayout& layout,
                                        std::span<const abi::SpeakerArrangement> inputs,
                                        std::span<const abi::SpeakerArrangement> outputs);

// Fills a whole BusInfo record (zeroed first) for an audio bus.
void fill_bus_info(abi::BusInfo& info, abi::BusDirection direction, const BusDescription& bus);

// Fills a whole BusInfo record (zeroed first) for the one event bus of a plug-in with note input:
// an input of 16 channels named "Note Input".
void fill_event_bus_info(abi::BusInfo& info);

} // namespace vorn::wrapper::vst3

#pragma once

// Fills the CLAP audio-port and audio-ports-config records from a PortLayout.

#include "port_layout.hpp"
#include "wrapper/clap/abi/audio_ports.hpp"

#include <cstdint>

namespace vorn::wrapper::clap
{

// The number of ports of one direction: the auxiliary ports, plus the main port when there is one.
[[nodiscard]] std::uint32_t audio_port_count(const PortLayout& layout, bool is_input);

// Fills `info` for port `index` of one direction; false (nothing written) when there is no such
// port. Ids: inputs count from 0, outputs from the number of inputs.
[[nodiscard]] bool fill_audio_port_info(const PortLayout& layout, std::uint32_t index,
                                        bool is_input, abi::clap_audio_port_info& info);

// Fills `config` for the layout at position `index` of the plug-in's layout list.
void fill_audio_ports_config(const PortLayout& layout, std::uint32_t index,
                             abi::clap_audio_ports_config& config);

// "mono" for one channel, "stereo" for two, null otherwise.
[[nodiscard]] const char* port_type_for(std::uint32_t channels);

} // namespace vorn::wrapper::clap

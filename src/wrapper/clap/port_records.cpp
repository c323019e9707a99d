/*
 * Fills the CLAP audio-port records a host queries, all from one PortLayout. Ports are numbered
 * per direction: the main port, when present, is index 0 and the auxiliary ports follow it. Ids
 * are global, with inputs first and then outputs, so the main input and main output can name each
 * other as in-place pairs. The configuration record sums up the same layout with port counts and
 * main-port details.
 */
#include "wrapper/clap/port_records.hpp"

#include "wrapper/util/c_string.hpp"

#include <cstring>

namespace vorn::wrapper::clap
{

const char* port_type_for(std::uint32_t channels)
{
    // Only 1 and 2 channels have a standard CLAP port type. Any other count, 0 included, gets
    // null, which leaves the type unspecified.
    switch (channels)
    {
    case 1:
        return abi::CLAP_PORT_MONO;
    case 2:
        return abi::CLAP_PORT_STEREO;
    default:
        return nullptr;
    }
}

std::uint32_t audio_port_count(const PortLayout& layout, bool is_input)
{
    if (is_input)
    {
        // The main channel counts are optionals, so a present value adds a port even when it holds
        // 0 channels.
        return static_cast<std::uint32_t>(layout.aux_in_ports.size()) +
               (layout.main_in_channels ? 1u : 0u);
    }
    return static_cast<std::uint32_t>(layout.aux_out_ports.size()) +
           (layout.main_out_channels ? 1u : 0u);
}

bool fill_audio_port_info(const PortLayout& layout, std::uint32_t index, bool is_input,
                          abi::clap_audio_port_info& info)
{
    if (index >= audio_port_count(layout, is_input))
    {
        return false;
    }
    // Zeroing first means any field not set below reads as 0.
    std::memset(&info, 0, sizeof(info));
    const std::uint32_t input_count = audio_port_count(layout, true);
    const bool has_main =
        is_input ? layout.main_in_channels.has_value() : layout.main_out_channels.has_value();
    const bool is_main = has_main && index == 0;
    // Worked: with a main input, index 2 is auxiliary port 1; without one, index 2 is auxiliary
    // port 2.
    const std::size_t aux_index = has_main ? index - 1 : index;

    // Output ids are offset by the input count so that ids stay unique across directions. With a
    // main input and one auxiliary input, output index 0 gets id 2.
    info.id = is_input ? index : index + input_count;
    std::string name;
    std::uint32_t channels = 0;
    if (is_main)
    {
        name = is_input ? layout.main_in_name() : layout.main_out_name();
        channels = is_input ? *layout.main_in_channels : *layout.main_out_channels;
        info.flags = abi::CLAP_AUDIO_PORT_IS_MAIN;
    }
    else
    {
        // An auxiliary port without a name gets an empty string.
        name = (is_input ? layout.aux_in_name(aux_index) : layout.aux_out_name(aux_index))
                   .value_or(std::string());
        channels = is_input ? layout.aux_in_ports[aux_index] : layout.aux_out_ports[aux_index];
        info.flags = 0;
    }
    wrapper::util::copy_to_c_buffer(info.name, sizeof(info.name), name);
    info.channel_count = channels;
    info.port_type = port_type_for(channels);
    info.in_place_pair = abi::CLAP_INVALID_ID;
    if (is_main && is_input && layout.main_out_channels)
    {
        // The main output is output index 0, so its id equals the input count.
        info.in_place_pair = input_count;
    }
    else if (is_main && !is_input && layout.main_in_channels)
    {
        // The main input is input index 0, whose id is 0.
        info.in_place_pair = 0;
    }
    return true;
}

void fill_audio_ports_config(const PortLayout& layout, std::uint32_t index,
                             abi::clap_audio_ports_config& config)
{
    std::memset(&config, 0, sizeof(config));
    // The id echoes the index the host asked for; every other field comes from the same layout
    // whatever the index.
    config.id = index;
    wrapper::util::copy_to_c_buffer(config.name, sizeof(config.name), layout.display_name());
    config.input_port_count = audio_port_count(layout, true);
    config.output_port_count = audio_port_count(layout, false);
    config.has_main_input = layout.main_in_channels.has_value();
    config.main_input_channel_count = layout.main_in_channels.value_or(0);
    // A missing main port becomes 0 channels and therefore a null port type.
    config.main_input_port_type = port_type_for(config.main_input_channel_count);
    config.has_main_output = layout.main_out_channels.has_value();
    config.main_output_channel_count = layout.main_out_channels.value_or(0);
    config.main_output_port_type = port_type_for(config.main_output_channel_count);
}

} // namespace vorn::wrapper::clap

/*
 * Builds the names a PortLayout shows: display_name uses an explicit label or a fixed word for
 * common mono and stereo layouts, and otherwise spells out channel counts and port multipliers.
 * The auxiliary port names share one helper that falls back from a given label to a generic,
 * numbered name.
 */
#include "port_layout.hpp"

namespace vorn
{
namespace
{

// An index past the port list gives nothing; a given label wins; a sole port gets the bare name;
// other ports are numbered from 1, so index 1 of three unlabeled sidechains gives "Sidechain Input
// 2".
std::optional<std::string> aux_port_name(std::size_t index, std::span<const std::uint32_t> ports,
                                         std::span<const std::string_view> labels,
                                         std::string_view single_name)
{
    if (index >= ports.size())
    {
        return std::nullopt;
    }
    if (index < labels.size())
    {
        return std::string(labels[index]);
    }
    if (ports.size() == 1)
    {
        return std::string(single_name);
    }
    return std::string(single_name) + " " + std::to_string(index + 1);
}

} // namespace

std::string PortLayout::display_name() const
{
    // An explicit layout label overrides every derived name.
    if (layout_label)
    {
        return std::string(*layout_label);
    }
    const bool has_sidechain = !aux_in_ports.empty();
    if (main_out_channels == 1u)
    {
        return has_sidechain ? "Mono with sidechain" : "Mono";
    }
    if (main_out_channels == 2u)
    {
        return has_sidechain ? "Stereo with sidechain" : "Stereo";
    }
    // A layout with no main output count is named by its main input channels.
    if (!main_out_channels && main_in_channels == 1u)
    {
        return "Mono";
    }
    if (!main_out_channels && main_in_channels == 2u)
    {
        return "Stereo";
    }
    // Only absent counts reach "Empty" here; a count present as zero falls through to the numbered
    // form.
    if (!main_in_channels && !main_out_channels && aux_in_ports.empty() && aux_out_ports.empty())
    {
        return "Empty";
    }

    // Absent counts print as 0.
    const std::string in = std::to_string(main_in_channels.value_or(0));
    const std::string out = std::to_string(main_out_channels.value_or(0));
    const std::size_t aux_in = aux_in_ports.size();
    const std::size_t aux_out = aux_out_ports.size();
    // The port multipliers count the main port together with the auxiliary ones.
    if (aux_in == 0 && aux_out == 0)
    {
        return in + " inputs, " + out + " outputs";
    }
    if (aux_out == 0)
    {
        return in + " inputs, " + out + " outputs, with sidechain";
    }
    if (aux_in == 0)
    {
        // For example, 2 in, 2 out and two auxiliary outputs give "2 inputs, 2*3 outputs".
        return in + " inputs, " + out + "*" + std::to_string(aux_out + 1) + " outputs";
    }
    return in + "*" + std::to_string(aux_in + 1) + " inputs, " + out + "*" +
           std::to_string(aux_out + 1) + " outputs";
}

std::string PortLayout::main_in_name() const
{
    return std::string(main_in_label.value_or("Input"));
}

std::string PortLayout::main_out_name() const
{
    return std::string(main_out_label.value_or("Output"));
}

std::optional<std::string> PortLayout::aux_in_name(std::size_t index) const
{
    return aux_port_name(index, aux_in_ports, aux_in_labels, "Sidechain Input");
}

std::optional<std::string> PortLayout::aux_out_name(std::size_t index) const
{
    return aux_port_name(index, aux_out_ports, aux_out_labels, "Auxiliary Output");
}

} // namespace vorn

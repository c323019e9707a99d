#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn
{

// One channel configuration a plug-in accepts. Plug-ins declare their layouts as static data, so
// the record only borrows: the port lists and labels point at the plug-in's own constants, and a
// copy is cheap and never allocates (the wrappers keep the current layout in an atomic cell).
struct PortLayout
{
    // Absent: no main input port.
    std::optional<std::uint32_t> main_in_channels{};
    // Absent: no main output port.
    std::optional<std::uint32_t> main_out_channels{};
    // Channel count of each auxiliary input (sidechain) port, in port order.
    std::span<const std::uint32_t> aux_in_ports{};
    // Channel count of each auxiliary output port, in port order.
    std::span<const std::uint32_t> aux_out_ports{};
    // Entry i names auxiliary port i; the lists may be shorter than the port lists.
    std::span<const std::string_view> aux_in_labels{};
    std::span<const std::string_view> aux_out_labels{};
    std::optional<std::string_view> layout_label{};
    std::optional<std::string_view> main_in_label{};
    std::optional<std::string_view> main_out_label{};

    // The name of the whole layout (a CLAP port configuration's name).
    [[nodiscard]] std::string display_name() const;
    [[nodiscard]] std::string main_in_name() const;
    [[nodiscard]] std::string main_out_name() const;
    // Absent when `index` is not below the number of auxiliary input ports.
    [[nodiscard]] std::optional<std::string> aux_in_name(std::size_t index) const;
    // Absent when `index` is not below the number of auxiliary output ports.
    [[nodiscard]] std::optional<std::string> aux_out_name(std::size_t index) const;
};

} // namespace vorn

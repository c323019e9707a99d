#pragma once

#include <cstdint>

namespace vorn::params
{

// Bits of a parameter's flags word.
struct ParameterFlags
{
    // The host may use the parameter as the plug-in's bypass.
    static constexpr std::uint32_t ACTS_AS_BYPASS = 1;
    // The host must not automate or modulate it.
    static constexpr std::uint32_t NO_HOST_AUTOMATION = 2;
    // Hidden and read-only for the host.
    static constexpr std::uint32_t HIDDEN_FROM_HOST = 4;
    // Left out of the generic parameter list of the editor.
    static constexpr std::uint32_t OMIT_FROM_AUTO_EDITOR = 8;
};

} // namespace vorn::params

#pragma once

#include <cstdint>

namespace vorn
{

// Which standard hosts an editor.
enum class HostApi : std::uint8_t
{
    Clap = 0,
    Vst3 = 2,
};

} // namespace vorn

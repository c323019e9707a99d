#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn
{

// A VST3 class identifier: 16 bytes, compared as raw bytes.
using Vst3Uid = std::array<std::uint8_t, 16>;

// The identifier spelt by 16 ASCII characters, such as "QuorvantillaQnck".
consteval Vst3Uid vst3_uid(const char (&text)[17])
{
    Vst3Uid uid{};
    for (std::size_t i = 0; i < uid.size(); ++i)
    {
        uid[i] = static_cast<std::uint8_t>(text[i]);
    }
    return uid;
}

} // namespace vorn

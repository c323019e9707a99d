/*
 * Declares the C-layout records of the voice-info extension. A plug-in fills clap_voice_info
 * through its get function, and calls the host's changed function to make the host ask for it
 * again. Static asserts fix every size, alignment and offset, so the layout matches the C
 * definition.
 */
#pragma once

// CLAP 1.1.8 C ABI: the voice-info extension, plug-in and host side.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

struct clap_voice_info
{
    std::uint32_t voice_count;
    std::uint32_t voice_capacity;
    // Eight-byte aligned, so the two 32-bit counts before it fill offsets 0 to 7 with no padding
    // and the record is 16 bytes.
    std::uint64_t flags;
};
static_assert(sizeof(clap_voice_info) == 16 && alignof(clap_voice_info) == 8);
static_assert(offsetof(clap_voice_info, voice_count) == 0);
static_assert(offsetof(clap_voice_info, voice_capacity) == 4);
static_assert(offsetof(clap_voice_info, flags) == 8);

struct clap_plugin_voice_info
{
    bool (*get)(const clap_plugin* plugin, clap_voice_info* info);
};
static_assert(sizeof(clap_plugin_voice_info) == 8 && alignof(clap_plugin_voice_info) == 8);
static_assert(offsetof(clap_plugin_voice_info, get) == 0);

struct clap_host_voice_info
{
    void (*changed)(const clap_host* host);
};
static_assert(sizeof(clap_host_voice_info) == 8 && alignof(clap_host_voice_info) == 8);
static_assert(offsetof(clap_host_voice_info, changed) == 0);

} // namespace vorn::wrapper::clap::abi

/*
 * Declares the latency extension: the host calls clap_plugin_latency::get for the plug-in's
 * latency in samples, and the plug-in calls clap_host_latency::changed to tell the host that this
 * value changed.
 */
#pragma once

// CLAP 1.1.8 C ABI: the latency extension, plug-in and host side.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency
{
    std::uint32_t (*get)(const clap_plugin* plugin);
};
static_assert(sizeof(clap_plugin_latency) == 8 && alignof(clap_plugin_latency) == 8);
static_assert(offsetof(clap_plugin_latency, get) == 0);

struct clap_host_latency
{
    void (*changed)(const clap_host* host);
};
static_assert(sizeof(clap_host_latency) == 8 && alignof(clap_host_latency) == 8);
static_assert(offsetof(clap_host_latency, changed) == 0);

} // namespace vorn::wrapper::clap::abi

/*
 * Declares the render extension: the host asks whether the plug-in has a hard realtime requirement
 * and switches it between realtime mode 0 and offline mode 1 with set, whose bool result reports
 * whether the mode was accepted.
 */
#pragma once

// CLAP 1.1.8 C ABI: the render extension.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

using clap_plugin_render_mode = std::int32_t;
inline constexpr clap_plugin_render_mode CLAP_RENDER_REALTIME = 0;
inline constexpr clap_plugin_render_mode CLAP_RENDER_OFFLINE = 1;

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool (*set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};
static_assert(sizeof(clap_plugin_render) == 16 && alignof(clap_plugin_render) == 8);
static_assert(offsetof(clap_plugin_render, has_hard_realtime_requirement) == 0);
static_assert(offsetof(clap_plugin_render, set) == 8);

} // namespace vorn::wrapper::clap::abi

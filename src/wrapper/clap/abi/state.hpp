/*
 * Declares the state extension: the host calls save with a clap_ostream to receive the plug-in's
 * state bytes and load with a clap_istream to restore them, while the plug-in calls mark_dirty to
 * tell the host its state changed.
 */
#pragma once

// CLAP 1.1.8 C ABI: the state extension.

#include "wrapper/clap/abi/plugin.hpp"
#include "wrapper/clap/abi/stream.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state
{
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};
static_assert(sizeof(clap_plugin_state) == 16 && alignof(clap_plugin_state) == 8);
static_assert(offsetof(clap_plugin_state, save) == 0);
static_assert(offsetof(clap_plugin_state, load) == 8);

struct clap_host_state
{
    void (*mark_dirty)(const clap_host* host);
};
static_assert(sizeof(clap_host_state) == 8 && alignof(clap_host_state) == 8);
static_assert(offsetof(clap_host_state, mark_dirty) == 0);

} // namespace vorn::wrapper::clap::abi

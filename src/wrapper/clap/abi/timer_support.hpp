/*
 * Declares the C-layout records of the timer-support extension. The plug-in record holds the
 * callback the host calls each time a registered timer fires. The host record holds the functions
 * that register a timer by period in milliseconds and unregister it by id.
 */
#pragma once

// CLAP 1.1.8 C ABI: the timer-support extension, plug-in and host side.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

// The id each side passes to the other's get_extension to obtain these records.
inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
static_assert(sizeof(clap_plugin_timer_support) == 8 && alignof(clap_plugin_timer_support) == 8);
static_assert(offsetof(clap_plugin_timer_support, on_timer) == 0);

struct clap_host_timer_support
{
    // On success the host writes the new timer's id through timer_id, and the bool says whether it
    // accepted.
    bool (*register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};
static_assert(sizeof(clap_host_timer_support) == 16 && alignof(clap_host_timer_support) == 8);
static_assert(offsetof(clap_host_timer_support, register_timer) == 0);
static_assert(offsetof(clap_host_timer_support, unregister_timer) == 8);

} // namespace vorn::wrapper::clap::abi

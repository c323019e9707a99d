/*
 * Declares the params extension. The host enumerates parameters with count and get_info, reads and
 * formats them with get_value, value_to_text and text_to_value, and delivers parameter events
 * through flush outside processing. The plug-in calls clap_host_params to ask for a rescan, a
 * clear or a flush. Parameters are addressed by index only in get_info and by clap_id everywhere
 * else.
 */
#pragma once

// CLAP 1.1.8 C ABI: the params extension, plug-in and host side.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

using clap_param_info_flags = std::uint32_t;
// Info flags are bits; the values jump from 32 to 1024, so a mask built from these constants
// leaves the bits in between clear.
inline constexpr clap_param_info_flags CLAP_PARAM_IS_STEPPED = 1;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_PERIODIC = 2;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_HIDDEN = 4;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_READONLY = 8;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_BYPASS = 16;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE = 32;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE = 1024;
inline constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 2048;

using clap_param_rescan_flags = std::uint32_t;
// Rescan bits are combined into one rescan call, e.g. 1 | 2 = 3 asks the host to reread values and
// display text.
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_VALUES = 1;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_TEXT = 2;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_INFO = 4;
inline constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_ALL = 8;

using clap_param_clear_flags = std::uint32_t;

// name spans 16..272 and module 272..1296, which fixes CLAP_NAME_SIZE at 256 and CLAP_PATH_SIZE at
// 1024; the three doubles follow with no padding, giving 1320 bytes.
struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    // Opaque plug-in pointer that the host hands back in the cookie field of parameter events for
    // this id.
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};
static_assert(sizeof(clap_param_info) == 1320 && alignof(clap_param_info) == 8);
static_assert(offsetof(clap_param_info, id) == 0);
static_assert(offsetof(clap_param_info, flags) == 4);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 272);
static_assert(offsetof(clap_param_info, min_value) == 1296);
static_assert(offsetof(clap_param_info, max_value) == 1304);
static_assert(offsetof(clap_param_info, default_value) == 1312);

struct clap_plugin_params
{
    std::uint32_t (*count)(const clap_plugin* plugin);
    bool (*get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* info);
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* value);
    // display is the caller's buffer of size bytes; the text written into it must fit within that
    // size.
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* display,
                          std::uint32_t size);
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* display,
                          double* value);
    // Uses the same list tables as clap_process, so one event-handling path can serve both flush
    // and process.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in,
                  const clap_output_events* out);
};
static_assert(sizeof(clap_plugin_params) == 48 && alignof(clap_plugin_params) == 8);
static_assert(offsetof(clap_plugin_params, count) == 0);
static_assert(offsetof(clap_plugin_params, get_info) == 8);
static_assert(offsetof(clap_plugin_params, get_value) == 16);
static_assert(offsetof(clap_plugin_params, value_to_text) == 24);
static_assert(offsetof(clap_plugin_params, text_to_value) == 32);
static_assert(offsetof(clap_plugin_params, flush) == 40);

struct clap_host_params
{
    void (*rescan)(const clap_host* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush)(const clap_host* host);
};
static_assert(sizeof(clap_host_params) == 24 && alignof(clap_host_params) == 8);
static_assert(offsetof(clap_host_params, rescan) == 0);
static_assert(offsetof(clap_host_params, clear) == 8);
static_assert(offsetof(clap_host_params, request_flush) == 16);

} // namespace vorn::wrapper::clap::abi

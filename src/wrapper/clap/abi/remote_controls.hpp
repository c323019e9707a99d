/*
 * Declares the remote-controls extension: the host asks how many pages the plug-in offers and
 * fills one clap_remote_controls_page at a time by an index below that count.
 */
#pragma once

// CLAP 1.1.8 C ABI: the remote-controls extension (draft 2).

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls.draft/2";
inline constexpr std::size_t CLAP_REMOTE_CONTROLS_COUNT = 8;

// section_name fills 0..256, page_id 256, page_name 260..516, then eight 4-byte ids run to 548 and
// the bool sits at 548 with three padding bytes, giving 552. Each page holds exactly
// CLAP_REMOTE_CONTROLS_COUNT ids.
struct clap_remote_controls_page
{
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
};
static_assert(sizeof(clap_remote_controls_page) == 552 && alignof(clap_remote_controls_page) == 4);
static_assert(offsetof(clap_remote_controls_page, section_name) == 0);
static_assert(offsetof(clap_remote_controls_page, page_id) == 256);
static_assert(offsetof(clap_remote_controls_page, page_name) == 260);
static_assert(offsetof(clap_remote_controls_page, param_ids) == 516);
static_assert(offsetof(clap_remote_controls_page, is_for_preset) == 548);

struct clap_plugin_remote_controls
{
    std::uint32_t (*count)(const clap_plugin* plugin);
    bool (*get)(const clap_plugin* plugin, std::uint32_t page_index,
                clap_remote_controls_page* page);
};
static_assert(sizeof(clap_plugin_remote_controls) == 16 &&
              alignof(clap_plugin_remote_controls) == 8);
static_assert(offsetof(clap_plugin_remote_controls, count) == 0);
static_assert(offsetof(clap_plugin_remote_controls, get) == 8);

} // namespace vorn::wrapper::clap::abi

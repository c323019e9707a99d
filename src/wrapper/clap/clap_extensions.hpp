#pragma once

#include "wrapper/clap/abi/all.hpp"

#include <string_view>

namespace vorn::wrapper::clap
{

class ClapInstanceBase;

// Fills the operations of a new instance's clap_plugin record that need no plug-in call (init,
// destroy, deactivate, stop_processing, get_extension, on_main_thread).
void fill_common_plugin_operations(abi::clap_plugin& plugin);

// The extension record a host asks for by id, or null. The GUI record, with the timer and fd
// callbacks that drive it, only when the instance has an editor and the host offers timer
// support.
[[nodiscard]] const void* extension_record(const ClapInstanceBase& core, std::string_view id);

} // namespace vorn::wrapper::clap

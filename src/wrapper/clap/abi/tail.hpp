#pragma once

// CLAP 1.1.8 C ABI: the tail extension.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail
{
    // 4294967295 (the largest u32) means an infinite tail.
    std::uint32_t (*get)(const clap_plugin* plugin);
};
static_assert(sizeof(clap_plugin_tail) == 8 && alignof(clap_plugin_tail) == 8);
static_assert(offsetof(clap_plugin_tail, get) == 0);

struct clap_host_tail
{
    void (*changed)(const clap_host* host);
};
static_assert(sizeof(clap_host_tail) == 8 && alignof(clap_host_tail) == 8);
static_assert(offsetof(clap_host_tail, changed) == 0);

} // namespace vorn::wrapper::clap::abi

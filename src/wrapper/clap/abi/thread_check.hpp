/*
 * Declares the host's thread-check table, which the plug-in queries to learn whether the calling
 * thread is the host's main thread or its audio thread.
 */
#pragma once

// CLAP 1.1.8 C ABI: the host's thread-check extension.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

struct clap_host_thread_check
{
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};
static_assert(sizeof(clap_host_thread_check) == 16 && alignof(clap_host_thread_check) == 8);
static_assert(offsetof(clap_host_thread_check, is_main_thread) == 0);
static_assert(offsetof(clap_host_thread_check, is_audio_thread) == 8);

} // namespace vorn::wrapper::clap::abi

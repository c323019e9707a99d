/*
 * Declares the posix-fd-support extension: the plug-in registers file descriptors with the host
 * through clap_host_posix_fd_support, changes the watched conditions with modify_fd or drops a
 * descriptor with unregister_fd, and the host calls clap_plugin_posix_fd_support::on_fd when a
 * registered descriptor is ready.
 */
#pragma once

// CLAP 1.1.8 C ABI: the posix-fd-support extension, plug-in and host side.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

using clap_posix_fd_flags = std::uint32_t;
// Condition bits combined with OR, e.g. 1 | 2 = 3 watches a descriptor for both reading and
// writing; on_fd reports which conditions fired in the same form.
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_READ = 1;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_WRITE = 2;
inline constexpr clap_posix_fd_flags CLAP_POSIX_FD_ERROR = 4;

struct clap_plugin_posix_fd_support
{
    void (*on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};
static_assert(sizeof(clap_plugin_posix_fd_support) == 8 &&
              alignof(clap_plugin_posix_fd_support) == 8);
static_assert(offsetof(clap_plugin_posix_fd_support, on_fd) == 0);

struct clap_host_posix_fd_support
{
    bool (*register_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};
static_assert(sizeof(clap_host_posix_fd_support) == 24 && alignof(clap_host_posix_fd_support) == 8);
static_assert(offsetof(clap_host_posix_fd_support, register_fd) == 0);
static_assert(offsetof(clap_host_posix_fd_support, modify_fd) == 8);
static_assert(offsetof(clap_host_posix_fd_support, unregister_fd) == 16);

} // namespace vorn::wrapper::clap::abi

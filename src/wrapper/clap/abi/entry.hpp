/*
 * Declares the C records through which a host enters a CLAP library, finds its factory and creates
 * plug-ins, with layout checks for 64-bit targets. The host reads clap_plugin_entry, calls init
 * with the library path, then get_factory with a factory id; the plug-in factory lists descriptors
 * by index and creates a plug-in from a descriptor's id. deinit ends the library's use.
 */
#pragma once

// CLAP 1.1.8 C ABI: the library entry, the plug-in factory and the plug-in descriptor.

#include "wrapper/clap/abi/version.hpp"

namespace vorn::wrapper::clap::abi
{

// Declared only, as these records handle them by pointer.
struct clap_host;
struct clap_plugin;

// Passed to get_factory to obtain a clap_plugin_factory.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // A list of feature strings, which CLAP ends with a null pointer.
    const char* const* features;
};
// id at 16 means clap_version_t occupies 16 bytes; nine 8-byte pointers follow, giving 88.
static_assert(sizeof(clap_plugin_descriptor) == 88 && alignof(clap_plugin_descriptor) == 8);
static_assert(offsetof(clap_plugin_descriptor, clap_version) == 0);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, name) == 24);
static_assert(offsetof(clap_plugin_descriptor, vendor) == 32);
static_assert(offsetof(clap_plugin_descriptor, url) == 40);
static_assert(offsetof(clap_plugin_descriptor, manual_url) == 48);
static_assert(offsetof(clap_plugin_descriptor, support_url) == 56);
static_assert(offsetof(clap_plugin_descriptor, version) == 64);
static_assert(offsetof(clap_plugin_descriptor, description) == 72);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);

struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    // The result must be cast to the record named by factory_id, such as clap_plugin_factory for
    // CLAP_PLUGIN_FACTORY_ID.
    const void* (*get_factory)(const char* factory_id);
};
static_assert(sizeof(clap_plugin_entry) == 40 && alignof(clap_plugin_entry) == 8);
static_assert(offsetof(clap_plugin_entry, clap_version) == 0);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(offsetof(clap_plugin_entry, deinit) == 24);
static_assert(offsetof(clap_plugin_entry, get_factory) == 32);

struct clap_plugin_factory
{
    std::uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                           std::uint32_t index);
    // plugin_id is matched against the descriptors' id fields.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};
static_assert(sizeof(clap_plugin_factory) == 24 && alignof(clap_plugin_factory) == 8);
static_assert(offsetof(clap_plugin_factory, get_plugin_count) == 0);
static_assert(offsetof(clap_plugin_factory, get_plugin_descriptor) == 8);
static_assert(offsetof(clap_plugin_factory, create_plugin) == 16);

} // namespace vorn::wrapper::clap::abi

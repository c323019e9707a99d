#pragma once

#include "wrapper/clap/clap_entry_points.hpp"

// Defines the library's CLAP entry `clap_entry` for plug-in type `Type`.
#define VORN_EXPORT_CLAP(Type)                                                                     \
    extern "C" __attribute__((visibility("default")))                                              \
    const vorn::wrapper::clap::abi::clap_plugin_entry clap_entry =                                 \
        vorn::wrapper::clap::ClapEntryPoints<Type>::entry;

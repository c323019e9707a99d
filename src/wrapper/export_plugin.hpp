#pragma once

// VORN_EXPORT_PLUGIN(Type) instantiates both wrappers for one plug-in type and defines the
// library's entry symbols. Each plug-in library expands it exactly once (the build generates that
// file, see vorn_add_plugin).

#include "wrapper/clap/export_clap.hpp"

#if __has_include("wrapper/vst3/export_vst3.hpp")
#include "wrapper/vst3/export_vst3.hpp"
#define VORN_EXPORT_PLUGIN_VST3(Type) VORN_EXPORT_VST3(Type)
#else
#define VORN_EXPORT_PLUGIN_VST3(Type)
#endif

#define VORN_EXPORT_PLUGIN(Type)                                                                   \
    VORN_EXPORT_CLAP(Type)                                                                         \
    VORN_EXPORT_PLUGIN_VST3(Type)

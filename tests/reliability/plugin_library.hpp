#pragma once

// The plug-in libraries built in this tree, for tests that run every one of them.

#include <array>
#include <ostream>
#include <string_view>

namespace reliability
{

struct PluginLibrary
{
    std::string_view target;
    // The shared library as a CLAP host loads it.
    std::string_view clap_path;
    // The .vst3 bundle directory.
    std::string_view vst3_bundle;
};

inline constexpr PluginLibrary plugin_libraries[] = {
#include "plugin_library_list.inc"
};

// Names the case in test output.
inline std::ostream& operator<<(std::ostream& out, const PluginLibrary& library)
{
    return out << library.target;
}

} // namespace reliability

#pragma once

#include <optional>
#include <string_view>

namespace bench
{

// A built plug-in library as both hosts find it.
struct BundlePaths
{
    std::string_view name;
    std::string_view clap;
    std::string_view vst3;
};

// The bundles of the plug-in called `name`, when this build has it.
[[nodiscard]] std::optional<BundlePaths> find_bundle(std::string_view name);

} // namespace bench

#pragma once

#include "params/parameter_ref.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vorn
{

// One page of remote controls: a name and its slots in order; an empty slot holds no parameter.
struct RemoteControlPage
{
    std::string name{};
    std::vector<std::optional<params::ParameterRef>> slots{};
};

// A named group of pages.
struct RemoteControlSection
{
    std::string name{};
    std::vector<RemoteControlPage> pages{};
};

// What a plug-in's optional define_remote_controls returns.
using RemoteControls = std::vector<RemoteControlSection>;

} // namespace vorn

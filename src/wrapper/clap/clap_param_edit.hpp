#pragma once

#include <cstdint>

namespace vorn::wrapper::clap
{

// One parameter edit of the editor, queued until process or the parameter flush sends it to the
// host.
struct ClapParamEdit
{
    enum class Kind : std::uint32_t
    {
        BeginGesture = 0,
        SetValue = 1,
        EndGesture = 2,
    };

    Kind kind = Kind::BeginGesture;
    std::uint32_t hash = 0;
    // The CLAP value of a SetValue; 0 otherwise.
    double value = 0.0;
    // How many states had been loaded when the edit was queued: a SetValue queued before a later
    // load is superseded by it and dropped (its gesture's begin and end still go out).
    std::uint32_t state_loads = 0;
};

} // namespace vorn::wrapper::clap

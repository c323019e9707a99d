#pragma once

#include "host_api.hpp"
#include "params/parameter_ref.hpp"

namespace vorn::state
{
struct PluginState;
} // namespace vorn::state

namespace vorn
{

// What a wrapper gives an open editor (shared: the editor keeps it while open). Main thread.
// A ParameterRef that does not belong to the instance is ignored by the gesture operations.
class EditorContext
{
public:
    virtual ~EditorContext() = default;

    [[nodiscard]] virtual HostApi host_api() const = 0;
    // Asks the host to resize the editor to its current scaled size; whether the host agreed.
    virtual bool ask_host_resize() = 0;
    virtual void begin_param_gesture(params::ParameterRef parameter) = 0;
    virtual void set_param_normalized(params::ParameterRef parameter, float unit) = 0;
    virtual void end_param_gesture(params::ParameterRef parameter) = 0;
    [[nodiscard]] virtual state::PluginState capture_state() = 0;
    virtual void restore_state(state::PluginState state) = 0;
};

} // namespace vorn

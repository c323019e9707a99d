#pragma once

#include "editor_context.hpp"

#include <memory>

namespace vorn::wrapper::vst3
{

class Vst3InstanceBase;

// What an open editor uses to talk to a VST3 host; holds the instance's core while the editor
// keeps it. Main thread.
class Vst3EditorContext final : public EditorContext
{
public:
    explicit Vst3EditorContext(std::shared_ptr<Vst3InstanceBase> core);

    [[nodiscard]] HostApi host_api() const override;
    bool ask_host_resize() override;
    void begin_param_gesture(params::ParameterRef parameter) override;
    void set_param_normalized(params::ParameterRef parameter, float unit) override;
    void end_param_gesture(params::ParameterRef parameter) override;
    [[nodiscard]] state::PluginState capture_state() override;
    void restore_state(state::PluginState state) override;

private:
    std::shared_ptr<Vst3InstanceBase> core_;
};

} // namespace vorn::wrapper::vst3

#pragma once

#include "editor_context.hpp"

#include <memory>

namespace vorn::wrapper::clap
{

class ClapInstanceBase;

// What an open editor uses to talk to a CLAP host; holds the instance while the editor keeps it.
// Main thread.
class ClapEditorContext final : public EditorContext
{
public:
    explicit ClapEditorContext(std::shared_ptr<ClapInstanceBase> core);

    [[nodiscard]] HostApi host_api() const override;
    bool ask_host_resize() override;
    void begin_param_gesture(params::ParameterRef parameter) override;
    void set_param_normalized(params::ParameterRef parameter, float unit) override;
    void end_param_gesture(params::ParameterRef parameter) override;
    [[nodiscard]] state::PluginState capture_state() override;
    void restore_state(state::PluginState state) override;

private:
    std::shared_ptr<ClapInstanceBase> core_;
};

} // namespace vorn::wrapper::clap

#pragma once

#include "editor_context.hpp"
#include "host_api.hpp"

#include <memory>
#include <utility>

namespace vorn::wrapper::util
{

// What an open editor uses to talk to the host: every call goes to the editor link of the
// instance (ClapInstanceBase, Vst3InstanceBase), which knows its standard's way. Holds the
// instance while the editor keeps the context. Main thread.
template <typename Instance, HostApi Api>
class InstanceEditorContext final : public EditorContext
{
public:
    explicit InstanceEditorContext(std::shared_ptr<Instance> instance)
        : instance_(std::move(instance))
    {
    }

    [[nodiscard]] HostApi host_api() const override { return Api; }
    bool ask_host_resize() override
    {
        // The host may close the editor, and with it this context, before it answers.
        const std::shared_ptr<Instance> instance = instance_;
        return instance->ask_host_resize();
    }
    void begin_param_gesture(params::ParameterRef parameter) override
    {
        instance_->begin_param_gesture(parameter);
    }
    void set_param_normalized(params::ParameterRef parameter, float unit) override
    {
        instance_->set_param_normalized_from_editor(parameter, unit);
    }
    void end_param_gesture(params::ParameterRef parameter) override
    {
        instance_->end_param_gesture(parameter);
    }
    [[nodiscard]] state::PluginState capture_state() override { return instance_->capture_state(); }
    void restore_state(state::PluginState state) override
    {
        instance_->restore_state_from_editor(std::move(state));
    }

private:
    std::shared_ptr<Instance> instance_;
};

} // namespace vorn::wrapper::util

#pragma once

#include "editor_context.hpp"
#include "host_api.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace vorn::wrapper::util
{

// What an open editor uses to talk to the host: every call goes to the editor link of the
// instance (ClapInstanceBase, Vst3InstanceBase), which knows its standard's way. Holds the
// instance while the editor keeps the context. Main thread.
//
// Each call that may reach the host holds the instance itself until it returns: the host may
// close the editor from inside (destroy the instance, remove the view), which drops this context
// and its reference before the call is over.
template <typename Instance, HostApi Api>
class InstanceEditorContext final : public EditorContext
{
public:
    // How the editor's resize request reaches the host: the instance's ask_host_resize unless the
    // context is given another way (a VST3 view's own, so that the request goes to the frame of
    // the view whose editor asked).
    using AskResize = std::function<bool(Instance&)>;

    explicit InstanceEditorContext(std::shared_ptr<Instance> instance,
                                   AskResize ask_resize = &Instance::ask_host_resize)
        : instance_(std::move(instance)), ask_resize_(std::move(ask_resize))
    {
    }

    [[nodiscard]] HostApi host_api() const override { return Api; }
    bool ask_host_resize() override
    {
        // Copied too: it may hold what the request goes to, which goes with this context.
        const AskResize ask_resize = ask_resize_;
        return held([&](Instance& instance) { return ask_resize(instance); });
    }
    void begin_param_gesture(params::ParameterRef parameter) override
    {
        held([&](Instance& instance) { instance.begin_param_gesture(parameter); });
    }
    void set_param_normalized(params::ParameterRef parameter, float unit) override
    {
        held([&](Instance& instance)
             { instance.set_param_normalized_from_editor(parameter, unit); });
    }
    void end_param_gesture(params::ParameterRef parameter) override
    {
        held([&](Instance& instance) { instance.end_param_gesture(parameter); });
    }
    [[nodiscard]] state::PluginState capture_state() override { return instance_->capture_state(); }
    void restore_state(state::PluginState state) override
    {
        held([&](Instance& instance) { instance.restore_state_from_editor(std::move(state)); });
    }

private:
    // Runs `call` on the instance under a reference of the call's own; touches nothing of this
    // context afterwards.
    template <typename Call>
    decltype(auto) held(Call&& call)
    {
        const std::shared_ptr<Instance> instance = instance_;
        return call(*instance);
    }

    std::shared_ptr<Instance> instance_;
    AskResize ask_resize_;
};

} // namespace vorn::wrapper::util

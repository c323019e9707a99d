#include "wrapper/vst3/vst3_editor_context.hpp"

#include "event_loop/main_thread.hpp"
#include "wrapper/vst3/vst3_instance_base.hpp"

namespace vorn::wrapper::vst3
{

Vst3EditorContext::Vst3EditorContext(std::shared_ptr<Vst3InstanceBase> core)
    : core_(std::move(core))
{
}

HostApi Vst3EditorContext::host_api() const
{
    return HostApi::Vst3;
}

bool Vst3EditorContext::ask_host_resize()
{
    // On the main thread the host's answer is known at once, and a refusal lets the editor take
    // its old size back; from elsewhere the request is queued.
    if (event_loop::running_on_main_thread())
    {
        // The host may close the editor, and with it this context, before it answers.
        const std::shared_ptr<Vst3InstanceBase> core = core_;
        return core->resize_attached_view();
    }
    core_->post_main_task(Vst3MainTask::resize_view());
    return true;
}

void Vst3EditorContext::begin_param_gesture(params::ParameterRef parameter)
{
    core_->begin_param_gesture(parameter);
}

void Vst3EditorContext::set_param_normalized(params::ParameterRef parameter, float unit)
{
    core_->set_param_normalized_from_editor(parameter, unit);
}

void Vst3EditorContext::end_param_gesture(params::ParameterRef parameter)
{
    core_->end_param_gesture(parameter);
}

state::PluginState Vst3EditorContext::capture_state()
{
    return core_->capture_state();
}

void Vst3EditorContext::restore_state(state::PluginState state)
{
    core_->restore_state_from_editor(std::move(state));
}

} // namespace vorn::wrapper::vst3

/*
 * Forwards each editor request to the shared ClapInstanceBase it was built with.
 * set_param_normalized and restore_state map onto the instance's editor-specific entry points. The
 * stored shared pointer keeps the instance alive for as long as the editor keeps this context.
 */
#include "wrapper/clap/clap_editor_context.hpp"

#include "wrapper/clap/clap_instance_base.hpp"

namespace vorn::wrapper::clap
{

ClapEditorContext::ClapEditorContext(std::shared_ptr<ClapInstanceBase> core)
    : core_(std::move(core))
{
}

HostApi ClapEditorContext::host_api() const
{
    return HostApi::Clap;
}

bool ClapEditorContext::ask_host_resize()
{
    // The host may close the editor, and with it this context, before it answers.
    const std::shared_ptr<ClapInstanceBase> core = core_;
    return core->ask_host_resize();
}

void ClapEditorContext::begin_param_gesture(params::ParameterRef parameter)
{
    core_->begin_param_gesture(parameter);
}

void ClapEditorContext::set_param_normalized(params::ParameterRef parameter, float unit)
{
    core_->set_param_normalized_from_editor(parameter, unit);
}

void ClapEditorContext::end_param_gesture(params::ParameterRef parameter)
{
    core_->end_param_gesture(parameter);
}

state::PluginState ClapEditorContext::capture_state()
{
    return core_->capture_state();
}

void ClapEditorContext::restore_state(state::PluginState state)
{
    // The state is moved on, so the instance takes ownership of it.
    core_->restore_state_from_editor(std::move(state));
}

} // namespace vorn::wrapper::clap

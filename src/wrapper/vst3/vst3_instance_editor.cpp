// Vst3InstanceBase: the editor link. The editor object, the attached view, and what the
// editor's context asks for: gestures and values for the host, resize requests and the state it
// restores.

#include "wrapper/vst3/vst3_instance_base.hpp"

#include "event_loop/main_thread.hpp"
#include "wrapper/vst3/vst3_plug_view.hpp"

#include <algorithm>
#include <vector>

namespace vorn::wrapper::vst3
{

void Vst3InstanceBase::set_editor(std::unique_ptr<EditorInterface> editor)
{
    if (editor)
    {
        auto shared = std::make_shared<SharedEditor>();
        shared->editor = std::move(editor);
        *editor_.borrow_mut() = std::move(shared);
    }
}

void Vst3InstanceBase::begin_param_gesture(params::ParameterRef parameter)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    with_handler([&](abi::IComponentHandler* handler)
                 { handler->vtbl->beginEdit(handler, *hash); });
}

void Vst3InstanceBase::set_param_normalized_from_editor(params::ParameterRef parameter, float value)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    const HandlerReference handler = handler_reference();
    if (handler.get() == nullptr)
    {
        return;
    }
    // Applied first and outside the call into the host, so that the open editor hears of the
    // change at once.
    if (!processing())
    {
        set_param_from_host(*hash, value, sample_rate());
    }
    event_loop::call_into_host([&]
                               { handler.get()->vtbl->performEdit(handler.get(), *hash, value); });
}

void Vst3InstanceBase::end_param_gesture(params::ParameterRef parameter)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    with_handler([&](abi::IComponentHandler* handler) { handler->vtbl->endEdit(handler, *hash); });
}

void Vst3InstanceBase::restore_state_from_editor(state::PluginState state)
{
    // While the host processes, the audio thread applies the state after its next call.
    if (!state_handover_.hand_over(state, processing_))
    {
        static_cast<void>(operations_.apply_state(*this, state));
    }
    post_host_restart(abi::kParamValuesChanged);
}

std::vector<Vst3PlugView*> Vst3InstanceBase::attached_view_references() const
{
    const std::shared_lock lock(view_mutex_);
    for (Vst3PlugView* view : attached_views_)
    {
        view->add_ref();
    }
    return attached_views_;
}

void Vst3InstanceBase::attach_view(Vst3PlugView* view)
{
    view->add_ref();
    const std::unique_lock lock(view_mutex_);
    attached_views_.push_back(view);
    attached_view_count_.store(attached_views_.size());
}

void Vst3InstanceBase::detach_view(Vst3PlugView* view)
{
    {
        const std::unique_lock lock(view_mutex_);
        const auto found = std::find(attached_views_.begin(), attached_views_.end(), view);
        if (found == attached_views_.end())
        {
            return;
        }
        attached_views_.erase(found);
        attached_view_count_.store(attached_views_.size());
    }
    view->release();
}

void Vst3InstanceBase::detach_all_views()
{
    std::vector<Vst3PlugView*> views;
    {
        const std::unique_lock lock(view_mutex_);
        views.swap(attached_views_);
        attached_view_count_.store(0);
    }
    for (Vst3PlugView* view : views)
    {
        view->release();
    }
}

void Vst3InstanceBase::close_attached_editor()
{
    // Outside view_mutex_, each under a reference of its own: closing leaves this slot and calls
    // into the host.
    for (Vst3PlugView* view : attached_view_references())
    {
        view->close_editor();
        view->release();
    }
}

} // namespace vorn::wrapper::vst3

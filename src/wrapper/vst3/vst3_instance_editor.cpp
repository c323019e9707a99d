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
    const event_loop::HostCallScope in_host;
    handler.get()->vtbl->performEdit(handler.get(), *hash, value);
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
    post_main_task(Vst3MainTask::host_restart(abi::kParamValuesChanged));
}

Vst3PlugView* Vst3InstanceBase::attached_view_reference() const
{
    const std::shared_lock view_lock(view_mutex_);
    if (attached_views_.empty())
    {
        return nullptr;
    }
    Vst3PlugView* view = attached_views_.back();
    view->add_ref();
    return view;
}

bool Vst3InstanceBase::ask_host_resize()
{
    // On the main thread the host's answer is known at once, and a refusal lets the editor take
    // its old size back; from elsewhere the request is queued.
    if (event_loop::running_on_main_thread())
    {
        return resize_attached_view();
    }
    post_main_task(Vst3MainTask::resize_view());
    return true;
}

bool Vst3InstanceBase::resize_attached_view()
{
    // Resized outside view_mutex_, under a reference of its own: the host may remove the view,
    // release it or the instance, or ask for another resize from inside resizeView, and each of
    // these takes view_mutex_.
    Vst3PlugView* view = attached_view_reference();
    if (view == nullptr)
    {
        return true;
    }
    bool agreed = false;
    {
        // No queued task runs inside resizeView (a restart would reach the host nested in it).
        const event_loop::HostCallScope in_host;
        agreed = view->resize_to_editor();
    }
    view->release();
    return agreed;
}

void Vst3InstanceBase::attach_view(Vst3PlugView* view)
{
    view->add_ref();
    const std::unique_lock lock(view_mutex_);
    attached_views_.push_back(view);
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
    }
    view->release();
}

void Vst3InstanceBase::detach_all_views()
{
    std::vector<Vst3PlugView*> views;
    {
        const std::unique_lock lock(view_mutex_);
        views.swap(attached_views_);
    }
    for (Vst3PlugView* view : views)
    {
        view->release();
    }
}

bool Vst3InstanceBase::has_attached_view() const
{
    const std::shared_lock lock(view_mutex_);
    return !attached_views_.empty();
}

void Vst3InstanceBase::close_attached_editor()
{
    // Outside view_mutex_, under a reference of its own, as for ResizeView: closing leaves this
    // slot and calls into the host.
    std::vector<Vst3PlugView*> views;
    {
        const std::shared_lock lock(view_mutex_);
        views = attached_views_;
    }
    for (Vst3PlugView* view : views)
    {
        view->add_ref();
    }
    for (Vst3PlugView* view : views)
    {
        view->close_editor();
        view->release();
    }
}

} // namespace vorn::wrapper::vst3

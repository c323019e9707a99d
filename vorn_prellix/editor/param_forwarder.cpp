#include "vorn_prellix/editor/param_forwarder.hpp"

#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_ui/events/event.hpp"

namespace vorn_prellix::editor
{

void ParamForwarder::event(vorn::ui::Context&, vorn::ui::Event& event)
{
    const auto* gesture = event.as<ParamGestureEvent>();
    if (gesture == nullptr)
    {
        return;
    }
    switch (gesture->kind)
    {
    case ParamGestureEvent::Kind::Begin:
        context_->begin_param_gesture(gesture->parameter);
        break;
    case ParamGestureEvent::Kind::SetNormalized:
        context_->set_param_normalized(gesture->parameter, gesture->normalized);
        break;
    case ParamGestureEvent::Kind::End:
        context_->end_param_gesture(gesture->parameter);
        break;
    case ParamGestureEvent::Kind::ValuesChanged:
        break;
    }
}

} // namespace vorn_prellix::editor

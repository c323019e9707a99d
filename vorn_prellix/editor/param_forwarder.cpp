/*
 * Passes each ParamGestureEvent that reaches the root model to the open editor's OpenGestures,
 * leaving every event unhandled.
 */
#include "vorn_prellix/editor/param_forwarder.hpp"

#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_ui/events/event.hpp"

namespace vorn_prellix::editor
{

void ParamForwarder::event(vorn::ui::Context&, vorn::ui::Event& event)
{
    if (const auto* gesture = event.as<ParamGestureEvent>())
    {
        gestures_->forward(*gesture);
    }
}

} // namespace vorn_prellix::editor

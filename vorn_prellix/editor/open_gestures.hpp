#pragma once

#include "editor_context.hpp"
#include "params/parameter_ref.hpp"
#include "vorn_prellix/editor/param_gesture_event.hpp"

#include <memory>
#include <vector>

namespace vorn_prellix::editor
{

// The way one open editor's parameter gestures go to the host, and those it has begun and not
// ended: the host may close the editor in the middle of a drag (a key, the track or the project
// going), and then the release that would end the gesture never comes. Closing ends each of them
// once, so that the host hears every begin paired with an end, and lets nothing through after.
//
// The host may close the editor from inside any call a gesture makes (beginEdit, request_flush):
// a gesture is noted before its call, so that a close from inside ends it, and an end is struck
// off before its call, so that such a close does not end it again. Main thread.
class OpenGestures
{
public:
    explicit OpenGestures(std::shared_ptr<vorn::EditorContext> context)
        : context_(std::move(context))
    {
    }
    OpenGestures(const OpenGestures&) = delete;
    OpenGestures& operator=(const OpenGestures&) = delete;

    // Hands a widget's Begin, SetNormalized or End to the editor context, in the order they come;
    // nothing once closed. ValuesChanged is not a gesture and is ignored.
    void forward(const ParamGestureEvent& gesture);
    // The editor has closed: ends every gesture begun and not ended, each once (a parameter
    // begun twice is ended twice), and forwards nothing from now on. Never throws: it runs while
    // the editor's window goes. A second call does nothing.
    void close() noexcept;

private:
    std::shared_ptr<vorn::EditorContext> context_;
    // One entry per Begin forwarded and not yet ended.
    std::vector<vorn::params::ParameterRef> begun_;
    bool closed_ = false;
};

} // namespace vorn_prellix::editor

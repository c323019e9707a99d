#include "vorn_prellix/editor/open_gestures.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_log/logger.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vorn_prellix::editor
{
namespace
{

constexpr const char* log_target = "vorn_prellix::editor";

} // namespace

void OpenGestures::forward(const ParamGestureEvent& gesture)
{
    if (closed_)
    {
        return;
    }
    // Nothing of this object is touched after a call: the host may close the editor inside it.
    const std::shared_ptr<vorn::EditorContext> context = context_;
    switch (gesture.kind)
    {
    case ParamGestureEvent::Kind::Begin:
        begun_.push_back(gesture.parameter);
        context->begin_param_gesture(gesture.parameter);
        break;
    case ParamGestureEvent::Kind::SetNormalized:
        context->set_param_normalized(gesture.parameter, gesture.normalized);
        break;
    case ParamGestureEvent::Kind::End:
        if (const auto found = std::find(begun_.rbegin(), begun_.rend(), gesture.parameter);
            found != begun_.rend())
        {
            begun_.erase(std::next(found).base());
        }
        context->end_param_gesture(gesture.parameter);
        break;
    case ParamGestureEvent::Kind::ValuesChanged:
        break;
    }
}

void OpenGestures::close() noexcept
{
    if (closed_)
    {
        return;
    }
    closed_ = true;
    // Taken out first: the host may call back in from inside an end.
    const std::vector<vorn::params::ParameterRef> begun = std::exchange(begun_, {});
    const std::shared_ptr<vorn::EditorContext> context = context_;
    // The gesture begun last ends first, as nested gestures do.
    for (auto parameter = begun.rbegin(); parameter != begun.rend(); ++parameter)
    {
        try
        {
            context->end_param_gesture(*parameter);
        }
        catch (const vorn::FatalError&)
        {
            // The panic hook has logged it; the other gestures still end.
        }
        catch (...)
        {
            VORN_LOG_ERROR(log_target, "A gesture could not be ended as the editor closed");
        }
    }
}

} // namespace vorn_prellix::editor

#include "vorn_prellix/widgets/param_control.hpp"

#include "vorn_prellix/editor/param_gesture_event.hpp"

#include <algorithm>

namespace vorn_prellix::widgets
{
namespace
{

using editor::ParamGestureEvent;

void push(vorn::ui::Context& context, const vorn::ui::View& widget, ParamGestureEvent gesture)
{
    context.emit_up(widget, gesture);
}

} // namespace

void ParamControl::push_begin(vorn::ui::Context& context, const vorn::ui::View& widget) const
{
    push(context, widget, {ParamGestureEvent::Kind::Begin, parameter_, 0.0f});
}

void ParamControl::push_normalized(vorn::ui::Context& context, const vorn::ui::View& widget,
                                   float unit) const
{
    // Clamped here: the step looks' outer regions give -1/n or (n + 1)/n at the bar's edges, and
    // a bool's plain value is its unit value unchanged, so it is snapped to off or on as setting
    // it would.
    float plain = parameter_.unit_to_plain(std::clamp(unit, 0.0f, 1.0f));
    if (parameter_.as_bool() != nullptr)
    {
        plain = plain > 0.5f ? 1.0f : 0.0f;
    }
    if (plain == parameter_.raw_plain())
    {
        return;
    }
    push(context, widget,
         {ParamGestureEvent::Kind::SetNormalized, parameter_, parameter_.plain_to_unit(plain)});
}

void ParamControl::push_end(vorn::ui::Context& context, const vorn::ui::View& widget) const
{
    push(context, widget, {ParamGestureEvent::Kind::End, parameter_, 0.0f});
}

void ParamControl::reset(vorn::ui::Context& context, const vorn::ui::View& widget) const
{
    push_begin(context, widget);
    push_normalized(context, widget, parameter_.default_unit_value());
    push_end(context, widget);
}

} // namespace vorn_prellix::widgets

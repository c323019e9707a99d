#pragma once

#include "params/parameter_ref.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

namespace vorn_prellix::widgets
{

// What every change of a parameter widget goes through: a gesture is a Begin, any number of values
// and an End, each queued as a ParamGestureEvent from the widget's view, bubbling up to the root
// where the ParamForwarder hands it to the wrapper. The widget never writes the parameter itself.
class ParamControl
{
public:
    explicit ParamControl(vorn::params::ParameterRef parameter) : parameter_(parameter) {}

    [[nodiscard]] const vorn::params::ParameterRef& parameter() const { return parameter_; }

    void push_begin(vorn::ui::Context& context, const vorn::ui::View& widget) const;
    // Clamps `unit` to 0..1, snaps it to the parameter's step grid (a bool's to off or on) and
    // queues it, unless it equals the current unmodulated value (a plain value that is not a
    // number never does).
    void push_normalized(vorn::ui::Context& context, const vorn::ui::View& widget,
                         float unit) const;
    void push_end(vorn::ui::Context& context, const vorn::ui::View& widget) const;
    // A whole gesture to the default value.
    void reset(vorn::ui::Context& context, const vorn::ui::View& widget) const;

private:
    vorn::params::ParameterRef parameter_;
};

} // namespace vorn_prellix::widgets

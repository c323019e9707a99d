/*
 * Builds the generic parameter list and picks each parameter's default slider. create makes the
 * list the build parent, then wraps whatever the row builder adds for each kept entry in a
 * horizontal stack of class "row".
 */
#include "vorn_prellix/widgets/generic_param_list.hpp"

#include "params/parameter_flags.hpp"
#include "vorn_prellix/widgets/param_slider.hpp"
#include "vorn_ui/views/stack.hpp"

namespace vorn_prellix::widgets
{

GenericParamList::GenericParamList() : View("generic-ui") {}

GenericParamList& GenericParamList::create(vorn::ui::Context& context,
                                           std::span<const vorn::ParameterEntry> group,
                                           const RowBuilder& row_builder)
{
    auto& list = context.add<GenericParamList>();
    context.within(list,
                   [&]
                   {
                       for (const vorn::ParameterEntry& entry : group)
                       {
                           // A flagged parameter gets no row at all, so row positions need not
                           // match the group's indices.
                           if ((entry.handle.flags() &
                                vorn::params::ParameterFlags::OMIT_FROM_AUTO_EDITOR) != 0)
                           {
                               continue;
                           }
                           vorn::ui::hstack(context, [&] { row_builder(context, entry.handle); })
                               .add_class("row");
                       }
                   });
    return list;
}

vorn::ui::View& default_param_widget(vorn::ui::Context& context,
                                     const vorn::params::ParameterRef& parameter)
{
    SliderLook look = SliderLook::LeftFill;
    if (const auto steps = parameter.discrete_steps())
    {
        // One step means two values, and each gets its own label; two steps fill by step; more
        // steps fill from the left like a continuous range.
        look = *steps <= 1   ? SliderLook::StepLabels
               : *steps == 2 ? SliderLook::StepFill
                             : SliderLook::LeftFill;
    }
    else
    {
        look = SliderLook::CentreFill;
    }
    // set_look returns the view it is given, so the look and equal regions are already set when
    // the class is added.
    vorn::ui::View& slider =
        ParamSlider::set_look(ParamSlider::create(context, parameter), look, true);
    slider.add_class("widget");
    return slider;
}

} // namespace vorn_prellix::widgets

#pragma once

#include "parameter_set.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <functional>
#include <span>

namespace vorn_prellix::widgets
{

// Builds the content of one row of a generic list for one parameter.
using RowBuilder =
    std::function<void(vorn::ui::Context& context, const vorn::params::ParameterRef& parameter)>;

// A list (element "generic-ui") with one row (a horizontal stack of class "row") per parameter of
// a group, in the group's order, leaving out parameters flagged to be omitted from generic
// editors. Built once: parameters do not come or go while an editor is open.
class GenericParamList final : public vorn::ui::View
{
public:
    // Adds the list under the context's build parent.
    static GenericParamList& create(vorn::ui::Context& context,
                                    std::span<const vorn::ParameterEntry> group,
                                    const RowBuilder& row_builder);

    GenericParamList();
};

// The standard widget for a parameter: a ParamSlider whose look follows the parameter's step
// count (none: CentreFill; 1: StepLabels; 2: StepFill; more: LeftFill) with equal regions, and the
// class "widget".
vorn::ui::View& default_param_widget(vorn::ui::Context& context,
                                     const vorn::params::ParameterRef& parameter);

} // namespace vorn_prellix::widgets

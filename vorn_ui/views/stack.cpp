/*
 * Builds the three stack helpers on one private view type whose kind style sets only the layout
 * direction. Each helper adds the stack through the context and builds its content within it.
 */
#include "vorn_ui/views/stack.hpp"

namespace vorn::ui
{
namespace
{

class Stack final : public View
{
public:
    Stack(std::string element, LayoutType layout_type) : View(std::move(element))
    {
        kind_style_mut().layout_type = layout_type;
    }
};

View& stack(Context& context, std::string element, LayoutType layout_type,
            const std::function<void()>& content)
{
    View& view = context.add<Stack>(std::move(element), layout_type);
    context.within(view, content);
    return view;
}

} // namespace

View& hstack(Context& context, const std::function<void()>& content)
{
    return stack(context, "hstack", LayoutType::Row, content);
}

View& vstack(Context& context, const std::function<void()>& content)
{
    return stack(context, "vstack", LayoutType::Column, content);
}

View& zstack(Context& context, const std::function<void()>& content)
{
    // The overlay stack is a column whose children, once built, each get a self-directed position
    // in their inline style, so each is placed in the stack's inner box on its own, ignoring its
    // siblings.
    View& view = stack(context, "zstack", LayoutType::Column, content);
    for (const auto& child : view.children())
    {
        child->edit_style([](StyleProperties& style)
                          { style.position_type = PositionType::SelfDirected; });
    }
    return view;
}

} // namespace vorn::ui

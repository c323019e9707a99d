#pragma once

#include "editor_context.hpp"
#include "vorn_ui/bindings/model.hpp"

#include <memory>

namespace vorn_prellix::editor
{

// Attached to the root of an editor's tree: hands every parameter gesture that bubbles up to the
// wrapper's editor context, in the order the widgets emitted them. Consumes nothing.
class ParamForwarder final : public vorn::ui::Model
{
public:
    explicit ParamForwarder(std::shared_ptr<vorn::EditorContext> context)
        : context_(std::move(context))
    {
    }

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

private:
    std::shared_ptr<vorn::EditorContext> context_;
};

} // namespace vorn_prellix::editor

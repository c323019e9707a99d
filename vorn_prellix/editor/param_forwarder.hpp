#pragma once

#include "vorn_prellix/editor/open_gestures.hpp"
#include "vorn_ui/bindings/model.hpp"

#include <memory>

namespace vorn_prellix::editor
{

// Attached to the root of an editor's tree: hands every parameter gesture that bubbles up to the
// wrapper's editor context, in the order the widgets emitted them, through the open editor's
// OpenGestures (which ends those still under way when the editor closes). Consumes nothing.
class ParamForwarder final : public vorn::ui::Model
{
public:
    explicit ParamForwarder(std::shared_ptr<OpenGestures> gestures) : gestures_(std::move(gestures))
    {
    }

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

private:
    std::shared_ptr<OpenGestures> gestures_;
};

} // namespace vorn_prellix::editor

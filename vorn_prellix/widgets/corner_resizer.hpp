#pragma once

#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

namespace vorn_prellix::widgets
{

// The handle in the editor's lower-right corner (element "resize-handle") with which the user
// zooms the whole editor: dragging its triangle scales the toolkit's user scale factor by how far
// the cursor moved from the window's top-left corner, kept to 0.5..4. The WindowSizeWatcher then
// negotiates the new size with the host.
class CornerResizer final : public vorn::ui::View
{
public:
    static constexpr double min_scale = state::min_user_scale;
    static constexpr double max_scale = state::max_user_scale;

    // Adds the handle under the context's build parent.
    static CornerResizer& create(vorn::ui::Context& context);

    CornerResizer();

    // Whether (x, y) lies on or below the diagonal from the lower-left to the upper-right corner.
    [[nodiscard]] bool hit(float x, float y) const;
    [[nodiscard]] bool dragging() const { return dragging_; }

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;
    void draw(vorn::ui::DrawContext& context) const override;

private:
    double start_scale_ = 1.0;
    float start_x_ = 0.0f;
    float start_y_ = 0.0f;
    float start_dpi_ = 1.0f;
    bool dragging_ = false;
};

} // namespace vorn_prellix::widgets

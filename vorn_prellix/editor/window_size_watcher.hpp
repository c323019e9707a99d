#pragma once

#include "editor_context.hpp"
#include "util/atomic_cell.hpp"
#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/bindings/model.hpp"

#include <memory>

namespace vorn_prellix::editor
{

// Attached to the root of an editor's tree: negotiates every change of the window's logical size
// or user scale factor with the host, and undoes it when the host refuses. A ResizeRequest sets
// the window to the size the editor state's size callback answers now.
class WindowSizeWatcher final : public vorn::ui::Model
{
public:
    WindowSizeWatcher(std::shared_ptr<vorn::EditorContext> context,
                      std::shared_ptr<state::EditorState> state, state::EditorSize window_size);

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

    // The size last agreed with the host.
    [[nodiscard]] state::EditorSize last_size() const { return last_size_.load(); }

private:
    void watch_geometry(vorn::ui::Context& context, const vorn::ui::Event& event);

    std::shared_ptr<vorn::EditorContext> context_;
    std::shared_ptr<state::EditorState> state_;
    vorn::util::AtomicCell<state::EditorSize> last_size_;
};

} // namespace vorn_prellix::editor

#pragma once

#include "editor_context.hpp"
#include "util/atomic_cell.hpp"
#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/bindings/model.hpp"

#include <memory>

namespace vorn_prellix::editor
{

// Attached to the root of an editor's tree: negotiates every change of the window's logical size
// or user scale factor with the host, and undoes it when the host refuses: the content's size,
// the state's scale and the plug-in's settings the size comes from all go back to what the host
// last agreed to, and the window to the size it had before. A ResizeRequest sets the window to the
// size the editor state's size callback answers now; at every refresh (ValuesChanged) the window
// takes the state's size and scale when a loaded state changed them, and the host is asked for them
// once.
class WindowSizeWatcher final : public vorn::ui::Model
{
public:
    // `window_size` and `user_scale`: the window's at opening, which the host has agreed to.
    WindowSizeWatcher(std::shared_ptr<vorn::EditorContext> context,
                      std::shared_ptr<state::EditorState> state, state::EditorSize window_size,
                      double user_scale);

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

    // The size last agreed with the host.
    [[nodiscard]] state::EditorSize last_size() const { return last_size_.load(); }

private:
    // The window takes the state's size and scale when they differ from the last agreed ones;
    // otherwise the settings as they are now count as agreed.
    void follow_state(vorn::ui::Context& context);
    void watch_geometry(vorn::ui::Context& context, const vorn::ui::Event& event);

    std::shared_ptr<vorn::EditorContext> context_;
    std::shared_ptr<state::EditorState> state_;
    vorn::util::AtomicCell<state::EditorSize> last_size_;
    // The user scale and the plug-in's settings of the last agreement, kept here and not read
    // back from the state, which a state load overwrites.
    double last_scale_;
    state::SettingsRestorer restore_settings_;
};

} // namespace vorn_prellix::editor

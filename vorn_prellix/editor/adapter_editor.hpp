#pragma once

#include "editor_interface.hpp"
#include "util/atomic_cell.hpp"
#include "vorn_prellix/editor/theme_choice.hpp"
#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/window/editor_window.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vorn_prellix::editor
{

// A plug-in's layout builder: adds its fonts, sheets, models and views to the toolkit context.
using BuildClosure =
    std::function<void(vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext> editor)>;

// The framework's editor: opens the toolkit in a child window of the host's window, builds the
// adapter's theme and models and then the plug-in's layout, and refreshes every widget once a frame
// after the host changed parameter values. All operations run on the host's main thread.
class AdapterEditor final : public vorn::EditorInterface
{
public:
    AdapterEditor(std::shared_ptr<state::EditorState> state, ThemeChoice theme, BuildClosure build);

    [[nodiscard]] vorn::OpenEditorHandle
    open_editor(vorn::ParentWindow parent, std::shared_ptr<vorn::EditorContext> context) override;
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> scaled_size() const override;
    bool set_host_scale(float factor) override;
    void on_param_value(std::string_view id, float unit) override;
    void on_param_modulation(std::string_view id, float offset) override;
    void on_params_changed() override;

    // What open_editor opens the window with: the state's size and scale, the host's scale
    // factor when one was imposed (else the system's), the theme, the frame's idle poll and the
    // build callback.
    [[nodiscard]] vorn::ui::WindowOptions
    window_options(vorn::ParentWindow parent, std::shared_ptr<vorn::EditorContext> context) const;

private:
    std::shared_ptr<state::EditorState> state_;
    std::shared_ptr<const BuildClosure> build_closure_;
    std::shared_ptr<std::atomic<bool>> params_changed_;
    vorn::util::AtomicCell<std::optional<float>> host_scale_;
    ThemeChoice theme_;
};

// The build callback of an opened window: the theme, the two root models, then the plug-in's
// layout.
void adapter_build_closure(vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext> editor,
                           const std::shared_ptr<state::EditorState>& state,
                           const BuildClosure& build, ThemeChoice theme);

// Once a frame: after any notification since the last frame, one ValuesChanged to the root.
void idle_poll(vorn::ui::Context& context, std::atomic<bool>& params_changed);

[[nodiscard]] std::unique_ptr<AdapterEditor>
new_adapter_editor(std::shared_ptr<state::EditorState> state, ThemeChoice theme,
                   BuildClosure build);

// Rounds a logical size times the user scale factor to whole host pixels: halves away from
// zero, clamped to 0..4294967295.
[[nodiscard]] std::uint32_t scaled_dimension(std::uint32_t logical, double scale_factor);

} // namespace vorn_prellix::editor

#pragma once

#include "editor_interface.hpp"
#include "util/atomic_cell.hpp"
#include "vorn_prellix/editor/open_gestures.hpp"
#include "vorn_prellix/editor/theme_choice.hpp"
#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/window/editor_window.hpp"

#include <atomic>
#include <cstdint>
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
// after the host changed parameter values. It may be open in several windows at once (two views
// of one VST3 instance): each refreshes after every change, and closing one leaves the others as
// they are. Closing a window ends the gestures its widgets left under way. All operations run on
// the host's main thread.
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
    // factor when one was imposed (else the system's), the theme, the frame's idle poll (which
    // refreshes after the notifications that come from now on) and the build callback, whose
    // widgets' gestures go through `gestures`.
    [[nodiscard]] vorn::ui::WindowOptions
    window_options(vorn::ParentWindow parent, std::shared_ptr<vorn::EditorContext> context,
                   std::shared_ptr<OpenGestures> gestures) const;

private:
    std::shared_ptr<state::EditorState> state_;
    std::shared_ptr<const BuildClosure> build_closure_;
    // Counts the notifications; each open window keeps the count it last refreshed at.
    std::shared_ptr<std::atomic<std::uint64_t>> notifications_;
    vorn::util::AtomicCell<std::optional<float>> host_scale_;
    ThemeChoice theme_;
};

// The build callback of an opened window: the theme, the two root models (the forwarder hands the
// widgets' gestures to `gestures`), then the plug-in's layout.
void adapter_build_closure(vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext> editor,
                           std::shared_ptr<OpenGestures> gestures,
                           const std::shared_ptr<state::EditorState>& state,
                           const BuildClosure& build, ThemeChoice theme);

// Once a frame of one window: when `notifications` has counted any since the count `seen` that
// this window last refreshed at, one ValuesChanged to the root, and `seen` takes the count.
void idle_poll(vorn::ui::Context& context, const std::atomic<std::uint64_t>& notifications,
               std::uint64_t& seen);

[[nodiscard]] std::unique_ptr<AdapterEditor>
new_adapter_editor(std::shared_ptr<state::EditorState> state, ThemeChoice theme,
                   BuildClosure build);

// Rounds a logical size times the user scale factor to whole host pixels: halves away from
// zero, clamped to 0..4294967295.
[[nodiscard]] std::uint32_t scaled_dimension(std::uint32_t logical, double scale_factor);

} // namespace vorn_prellix::editor

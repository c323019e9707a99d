/*
 * Implements the adapter editor. open_editor checks the parent window kind, creates one
 * OpenGestures per window and opens a toolkit window whose options carry an idle poll and a build
 * callback. The AdapterWindow it returns owns the window and closes the gestures after dropping
 * it. Host notifications only bump a shared counter, and each window's idle poll compares that
 * counter with its own last-seen count to emit one refresh to its root. The build callback
 * installs the theme, the gesture forwarder and the size watcher, then runs the plug-in's layout.
 */
#include "vorn_prellix/editor/adapter_editor.hpp"

#include "vorn_log/logger.hpp"
#include "vorn_prellix/editor/param_forwarder.hpp"
#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_prellix/editor/run_loop_scheduler.hpp"
#include "vorn_prellix/editor/theme_sheet.hpp"
#include "vorn_prellix/editor/window_size_watcher.hpp"
#include "vorn_prellix/widgets/widget_sheet.hpp"
#include "vorn_ui/window/editor_window.hpp"

#include <cmath>
#include <string>
#include <variant>

namespace vorn_prellix::editor
{
namespace
{

constexpr const char* log_target = "vorn_prellix::editor";

// The open editor: dropping it closes the window, then ends the gestures its widgets left under
// way (a drag the host closed the editor in), once the window can send nothing more.
class AdapterWindow final : public vorn::OpenEditor
{
public:
    AdapterWindow(std::shared_ptr<state::EditorState> state,
                  std::unique_ptr<vorn::ui::EditorWindow> window,
                  std::shared_ptr<OpenGestures> gestures)
        : state_(std::move(state)), window_(std::move(window)), gestures_(std::move(gestures))
    {
        // While the state is marked open, set_host_scale refuses new factors.
        state_->set_open(true);
    }
    ~AdapterWindow() override
    {
        state_->set_open(false);
        window_.reset();
        gestures_->close();
    }
    bool set_visible(bool visible) override
    {
        window_->set_visible(visible);
        return true;
    }

private:
    std::shared_ptr<state::EditorState> state_;
    std::unique_ptr<vorn::ui::EditorWindow> window_;
    std::shared_ptr<OpenGestures> gestures_;
};

} // namespace

AdapterEditor::AdapterEditor(std::shared_ptr<state::EditorState> state, ThemeChoice theme,
                             BuildClosure build)
    : state_(std::move(state)),
      build_closure_(std::make_shared<const BuildClosure>(std::move(build))),
      notifications_(std::make_shared<std::atomic<std::uint64_t>>(0)), theme_(theme)
{
}

vorn::OpenEditorHandle AdapterEditor::open_editor(vorn::ParentWindow parent,
                                                  std::shared_ptr<vorn::EditorContext> context)
{
    // Any other parent kind yields a null handle and nothing is opened.
    if (parent.kind != vorn::ParentWindowKind::X11Window)
    {
        VORN_LOG_ERROR(log_target, "The editor opens only in an X11 window");
        return nullptr;
    }
    // Shared by the window's forwarder model and the returned AdapterWindow, which closes it after
    // the window is gone. The context is copied here before it is moved into the options.
    auto gestures = std::make_shared<OpenGestures>(context);
    auto opened =
        vorn::ui::EditorWindow::open(window_options(parent, std::move(context), gestures));
    // open returns either an error message or the window; on error the gestures are dropped with
    // nothing begun.
    if (auto* error = std::get_if<std::string>(&opened))
    {
        VORN_LOG_ERROR(log_target, "The editor could not open: " + *error);
        return nullptr;
    }
    return std::make_unique<AdapterWindow>(
        state_, std::move(std::get<std::unique_ptr<vorn::ui::EditorWindow>>(opened)),
        std::move(gestures));
}

vorn::ui::WindowOptions AdapterEditor::window_options(vorn::ParentWindow parent,
                                                      std::shared_ptr<vorn::EditorContext> context,
                                                      std::shared_ptr<OpenGestures> gestures) const
{
    const state::EditorSize size = state_->size();
    const std::optional<float> host_scale = host_scale_.load();
    vorn::ui::WindowOptions options;
    options.parent = static_cast<std::uint32_t>(parent.handle);
    options.logical_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
    options.user_scale = state_->scale();
    // The system's scale factor is 1 on X11: sizes there are physical pixels.
    options.system_scale = host_scale ? static_cast<double>(*host_scale) : 1.0;
    // ToolkitTheme and FullTheme both keep the toolkit's default theme; only NoTheme turns it off.
    options.default_theme = theme_ != ThemeChoice::NoTheme;
    options.scheduler = &run_loop_scheduler();
    // The window holds its own references to what it uses. Its tree is built from the values
    // as they are now: it refreshes after the notifications that come later. The count it has
    // seen is its own, so that every window refreshes after every notification.
    options.idle = [notifications = notifications_,
                    seen = std::make_shared<std::uint64_t>(notifications_->load())](
                       vorn::ui::Context& ui) { idle_poll(ui, *notifications, *seen); };
    // Captures shared references and a copy of the theme, so the closure does not depend on this
    // AdapterEditor's members staying in place.
    options.build = [context, gestures = std::move(gestures), state = state_,
                     build = build_closure_, theme = theme_](vorn::ui::Context& ui)
    { adapter_build_closure(ui, context, gestures, state, *build, theme); };
    return options;
}

void adapter_build_closure(vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext> editor,
                           std::shared_ptr<OpenGestures> gestures,
                           const std::shared_ptr<state::EditorState>& state,
                           const BuildClosure& build, ThemeChoice theme)
{
    // Only FullTheme adds the font family and the two sheets; a stylesheet that fails to load is
    // logged and the rest still runs.
    if (theme == ThemeChoice::FullTheme)
    {
        context.set_default_font_families({"Noto Sans"});
        if (const auto error = context.add_stylesheet(theme_sheet))
        {
            VORN_LOG_ERROR(log_target, "Failed to load stylesheet: " + *error);
        }
        widgets::add_widget_sheet(context);
    }
    vorn::ui::View& root = context.root();
    context.add_model(root, std::make_unique<ParamForwarder>(std::move(gestures)));
    const vorn::ui::Size window = context.window_size();
    // The watcher starts from the window's current size and user scale as the agreed ones; the
    // float size is truncated, so a width of 640.7 becomes 640.
    context.add_model(root, std::make_unique<WindowSizeWatcher>(
                                editor, state,
                                state::EditorSize{static_cast<std::uint32_t>(window.width),
                                                  static_cast<std::uint32_t>(window.height)},
                                context.user_scale()));
    build(context, std::move(editor));
}

void idle_poll(vorn::ui::Context& context, const std::atomic<std::uint64_t>& notifications,
               std::uint64_t& seen)
{
    // Read once: a notification that arrives while the frame runs counts beyond it and refreshes
    // at the next frame.
    const std::uint64_t count = notifications.load(std::memory_order_relaxed);
    // Two notifications between frames still give one refresh: the count moves from 5 to 7 and
    // seen jumps straight to 7.
    if (count != seen)
    {
        seen = count;
        // A default ParamGestureEvent has kind ValuesChanged, so this is the refresh that the root
        // models and bindings react to.
        context.emit(vorn::ui::Event(ParamGestureEvent{}, 0, context.root().id()));
    }
}

// Example: 333 logical at scale 1.5 is 499.5, which rounds to 500. A negative or NaN product fails
// the test below and gives 0.
std::uint32_t scaled_dimension(std::uint32_t logical, double scale_factor)
{
    const double product = static_cast<double>(logical) * scale_factor;
    // 0.49999999999999994 rounds 0.5 up without taking 0.49999999999999994 itself to 1.
    const double rounded = std::trunc(product + std::copysign(0.49999999999999994, product));
    if (!(rounded > 0.0))
    {
        return 0;
    }
    // Products at or above the largest 32-bit value clamp to it instead of overflowing the cast.
    if (rounded >= 4294967295.0)
    {
        return 4294967295u;
    }
    return static_cast<std::uint32_t>(rounded);
}

std::pair<std::uint32_t, std::uint32_t> AdapterEditor::scaled_size() const
{
    const state::EditorSize size = state_->size();
    const double scale = state_->scale();
    return {scaled_dimension(size.width, scale), scaled_dimension(size.height, scale)};
}

bool AdapterEditor::set_host_scale(float factor)
{
    // Refused while a window is open: the host factor is read when window_options builds a
    // window's options, so a change now would not reach that window.
    if (state_->is_open())
    {
        return false;
    }
    host_scale_.store(factor);
    return true;
}

void AdapterEditor::on_param_value(std::string_view, float)
{
    // Only the change of the count matters, not the parameter or its value, so relaxed ordering is
    // enough.
    notifications_->fetch_add(1, std::memory_order_relaxed);
}

// Modulation changes refresh the same way as value changes.
void AdapterEditor::on_param_modulation(std::string_view, float)
{
    notifications_->fetch_add(1, std::memory_order_relaxed);
}

void AdapterEditor::on_params_changed()
{
    // A change of many parameters at once still counts as a single notification.
    notifications_->fetch_add(1, std::memory_order_relaxed);
}

std::unique_ptr<AdapterEditor> new_adapter_editor(std::shared_ptr<state::EditorState> state,
                                                  ThemeChoice theme, BuildClosure build)
{
    return std::make_unique<AdapterEditor>(std::move(state), theme, std::move(build));
}

} // namespace vorn_prellix::editor

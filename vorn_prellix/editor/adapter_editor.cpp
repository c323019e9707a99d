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

// The open editor: dropping it closes the window.
class AdapterWindow final : public vorn::OpenEditor
{
public:
    AdapterWindow(std::shared_ptr<state::EditorState> state,
                  std::unique_ptr<vorn::ui::EditorWindow> window)
        : state_(std::move(state)), window_(std::move(window))
    {
        state_->set_open(true);
    }
    ~AdapterWindow() override
    {
        state_->set_open(false);
        window_.reset();
    }
    bool set_visible(bool visible) override
    {
        window_->set_visible(visible);
        return true;
    }

private:
    std::shared_ptr<state::EditorState> state_;
    std::unique_ptr<vorn::ui::EditorWindow> window_;
};

} // namespace

AdapterEditor::AdapterEditor(std::shared_ptr<state::EditorState> state, ThemeChoice theme,
                             BuildClosure build)
    : state_(std::move(state)),
      build_closure_(std::make_shared<const BuildClosure>(std::move(build))),
      params_changed_(std::make_shared<std::atomic<bool>>(false)), theme_(theme)
{
}

vorn::OpenEditorHandle AdapterEditor::open_editor(vorn::ParentWindow parent,
                                                  std::shared_ptr<vorn::EditorContext> context)
{
    if (parent.kind != vorn::ParentWindowKind::X11Window)
    {
        VORN_LOG_ERROR(log_target, "The editor opens only in an X11 window");
        return nullptr;
    }
    auto opened = vorn::ui::EditorWindow::open(window_options(parent, std::move(context)));
    if (auto* error = std::get_if<std::string>(&opened))
    {
        VORN_LOG_ERROR(log_target, "The editor could not open: " + *error);
        return nullptr;
    }
    return std::make_unique<AdapterWindow>(
        state_, std::move(std::get<std::unique_ptr<vorn::ui::EditorWindow>>(opened)));
}

vorn::ui::WindowOptions
AdapterEditor::window_options(vorn::ParentWindow parent,
                              std::shared_ptr<vorn::EditorContext> context) const
{
    const state::EditorSize size = state_->size();
    const std::optional<float> host_scale = host_scale_.load();
    vorn::ui::WindowOptions options;
    options.parent = static_cast<std::uint32_t>(parent.handle);
    options.logical_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
    options.user_scale = state_->scale();
    // The system's scale factor is 1 on X11: sizes there are physical pixels.
    options.system_scale = host_scale ? static_cast<double>(*host_scale) : 1.0;
    options.default_theme = theme_ != ThemeChoice::NoTheme;
    options.scheduler = &run_loop_scheduler();
    // The window holds its own references to what it uses.
    options.idle = [params_changed = params_changed_](vorn::ui::Context& ui)
    { idle_poll(ui, *params_changed); };
    options.build =
        [context, state = state_, build = build_closure_, theme = theme_](vorn::ui::Context& ui)
    { adapter_build_closure(ui, context, state, *build, theme); };
    return options;
}

void adapter_build_closure(vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext> editor,
                           const std::shared_ptr<state::EditorState>& state,
                           const BuildClosure& build, ThemeChoice theme)
{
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
    context.add_model(root, std::make_unique<ParamForwarder>(editor));
    const vorn::ui::Size window = context.window_size();
    context.add_model(root, std::make_unique<WindowSizeWatcher>(
                                editor, state,
                                state::EditorSize{static_cast<std::uint32_t>(window.width),
                                                  static_cast<std::uint32_t>(window.height)},
                                context.user_scale()));
    build(context, std::move(editor));
}

void idle_poll(vorn::ui::Context& context, std::atomic<bool>& params_changed)
{
    bool expected = true;
    // Must not lose a notification that arrives while the frame runs.
    if (params_changed.compare_exchange_strong(expected, false))
    {
        context.emit(vorn::ui::Event(ParamGestureEvent{}, 0, context.root().id()));
    }
}

std::uint32_t scaled_dimension(std::uint32_t logical, double scale_factor)
{
    const double product = static_cast<double>(logical) * scale_factor;
    // 0.49999999999999994 rounds 0.5 up without taking 0.49999999999999994 itself to 1.
    const double rounded = std::trunc(product + std::copysign(0.49999999999999994, product));
    if (!(rounded > 0.0))
    {
        return 0;
    }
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
    if (state_->is_open())
    {
        return false;
    }
    host_scale_.store(factor);
    return true;
}

void AdapterEditor::on_param_value(std::string_view, float)
{
    params_changed_->store(true, std::memory_order_relaxed);
}

void AdapterEditor::on_param_modulation(std::string_view, float)
{
    params_changed_->store(true, std::memory_order_relaxed);
}

void AdapterEditor::on_params_changed()
{
    params_changed_->store(true, std::memory_order_relaxed);
}

std::unique_ptr<AdapterEditor> new_adapter_editor(std::shared_ptr<state::EditorState> state,
                                                  ThemeChoice theme, BuildClosure build)
{
    return std::make_unique<AdapterEditor>(std::move(state), theme, std::move(build));
}

} // namespace vorn_prellix::editor

#include "vorn_prellix/editor/window_size_watcher.hpp"

#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/events/window_event.hpp"

namespace vorn_prellix::editor
{
namespace
{

vorn::ui::Size logical(state::EditorSize size)
{
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

bool is_refresh(const vorn::ui::Event& event)
{
    const auto* gesture = event.as<ParamGestureEvent>();
    return gesture != nullptr && gesture->kind == ParamGestureEvent::Kind::ValuesChanged;
}

} // namespace

WindowSizeWatcher::WindowSizeWatcher(std::shared_ptr<vorn::EditorContext> context,
                                     std::shared_ptr<state::EditorState> state,
                                     state::EditorSize window_size, double user_scale)
    : context_(std::move(context)), state_(std::move(state)), last_size_(window_size),
      last_scale_(user_scale), restore_settings_(state_->keep_settings())
{
}

void WindowSizeWatcher::event(vorn::ui::Context& context, vorn::ui::Event& event)
{
    if (event.as<ResizeRequest>() != nullptr)
    {
        context.set_window_size(logical(state_->size()));
        event.set_handled();
    }
    else if (is_refresh(event))
    {
        follow_state(context);
    }
    watch_geometry(context, event);
}

void WindowSizeWatcher::follow_state(vorn::ui::Context& context)
{
    const state::EditorSize size = state_->size();
    const double scale = state_->scale();
    if (size == last_size_.load() && scale == last_scale_)
    {
        // Settings a load changed without changing the size are as agreed as the size.
        restore_settings_ = state_->keep_settings();
        return;
    }
    // Size and scale in one step, so that the host is asked once.
    context.set_window_geometry(logical(size), scale);
}

void WindowSizeWatcher::watch_geometry(vorn::ui::Context& context, const vorn::ui::Event& event)
{
    const auto* geometry = vorn::ui::window_event_as<vorn::ui::GeometryChanged>(event);
    if (geometry == nullptr)
    {
        return;
    }
    const vorn::ui::Size window = context.window_size();
    const state::EditorSize size{static_cast<std::uint32_t>(window.width),
                                 static_cast<std::uint32_t>(window.height)};
    const double scale = context.user_scale();
    const state::EditorSize old_size = last_size_.load();
    // A scale that is not a number never counts as unchanged.
    if (size == old_size && scale == last_scale_)
    {
        return;
    }
    // Stored before asking: the wrapper computes the size it asks for from the editor state.
    last_size_.store(size);
    state_->set_scale(scale);
    if (context_->ask_host_resize())
    {
        last_scale_ = scale;
        restore_settings_ = state_->keep_settings();
        return;
    }
    // Everything the refused size came from goes back, so that the window, the host's window,
    // the saved state and the size the wrapper answers agree again. The window takes back the
    // size it had, which is the host's: a host may have made it other than the content's.
    last_size_.store(old_size);
    state_->set_scale(last_scale_);
    restore_settings_();
    context.restore_window_geometry(logical(old_size), last_scale_, geometry->window_before);
}

} // namespace vorn_prellix::editor

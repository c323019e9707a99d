#include "vorn_prellix/editor/window_size_watcher.hpp"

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

} // namespace

WindowSizeWatcher::WindowSizeWatcher(std::shared_ptr<vorn::EditorContext> context,
                                     std::shared_ptr<state::EditorState> state,
                                     state::EditorSize window_size)
    : context_(std::move(context)), state_(std::move(state)), last_size_(window_size)
{
}

void WindowSizeWatcher::event(vorn::ui::Context& context, vorn::ui::Event& event)
{
    if (event.as<ResizeRequest>() != nullptr)
    {
        context.set_window_size(logical(state_->size()));
        event.set_handled();
    }
    watch_geometry(context, event);
}

void WindowSizeWatcher::watch_geometry(vorn::ui::Context& context, const vorn::ui::Event& event)
{
    if (vorn::ui::window_event_as<vorn::ui::GeometryChanged>(event) == nullptr)
    {
        return;
    }
    const vorn::ui::Size window = context.window_size();
    const state::EditorSize size{static_cast<std::uint32_t>(window.width),
                                 static_cast<std::uint32_t>(window.height)};
    const double scale = context.user_scale();
    const state::EditorSize old_size = last_size_.load();
    const double old_scale = state_->scale();
    // A scale that is not a number never counts as unchanged.
    if (size == old_size && scale == old_scale)
    {
        return;
    }
    // Stored before asking: the wrapper computes the size it asks for from the editor state.
    last_size_.store(size);
    state_->set_scale(scale);
    if (context_->ask_host_resize())
    {
        return;
    }
    last_size_.store(old_size);
    state_->set_scale(old_scale);
    context.set_window_size(logical(old_size));
    context.set_user_scale(old_scale);
    context.redraw_all();
}

} // namespace vorn_prellix::editor

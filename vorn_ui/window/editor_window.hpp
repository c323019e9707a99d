#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/window/window_scheduler.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace vorn::ui
{

// What an editor window opens with.
struct WindowOptions
{
    // The host's X11 window to open in.
    std::uint32_t parent = 0;
    // The window's size in logical pixels at user scale 1.
    Size logical_size;
    double user_scale = 1.0;
    // Physical pixels per logical pixel of the system (1 on X11, unless a host imposes another).
    double system_scale = 1.0;
    bool default_theme = true;
    // Builds the view tree once the window exists.
    std::function<void(Context&)> build;
    // Runs at the start of every frame.
    std::function<void(Context&)> idle;
    // Runs the frame timer and the watch on the X connection; required, and must outlive the
    // window.
    WindowScheduler* scheduler = nullptr;
};

class WindowCore;

// An editor window: a toolkit context in an X11 child window of the host's window, driven by the
// scheduler it is given (a 15 ms frame timer and a watch on the X connection's file descriptor).
// Destroying it closes the window; that is safe also from inside one of the window's own event
// handlers (the window then goes once the handler has returned). Main thread only.
class EditorWindow
{
public:
    static constexpr int frame_interval_ms = 15;

    // Opens the window and builds its tree; the reason when it cannot (no X server, no such
    // parent). Options without a scheduler are a fatal misuse.
    [[nodiscard]] static std::variant<std::unique_ptr<EditorWindow>, std::string>
    open(WindowOptions options);

    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    [[nodiscard]] Context& context();
    // Maps or unmaps the window; nothing is drawn while it is hidden.
    void set_visible(bool visible);

private:
    explicit EditorWindow(std::shared_ptr<WindowCore> core);

    std::shared_ptr<WindowCore> core_;
};

} // namespace vorn::ui

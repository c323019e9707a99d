#include "vorn_ui/window/editor_window.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/x11_window.hpp"

#include <chrono>
#include <cmath>

namespace vorn::ui
{

// Everything of an open window; the scheduler's callbacks hold it while they run, so that closing
// the window from inside one of its own handlers only frees it once the handler has returned.
class WindowCore final : public x11::X11Window::Callbacks
{
public:
    WindowCore(std::unique_ptr<x11::X11Window> window, const WindowOptions& options)
        : window_(std::move(window)), scheduler_(*options.scheduler),
          context_({.logical_size = options.logical_size,
                    .user_scale = options.user_scale,
                    .system_scale = options.system_scale,
                    .default_theme = options.default_theme}),
          image_(0, 0)
    {
        context_.set_window_hooks(
            {.resize = [this](int width, int height) { window_->resize(width, height); },
             .keyboard_focus =
                 [this](bool take)
             {
                 keyboard_lent_ = take;
                 if (take)
                 {
                     window_->take_keyboard_focus();
                 }
                 else
                 {
                     window_->restore_keyboard_focus();
                 }
             },
             .fill = [this](Rect area, std::uint32_t rgb) { window_->fill(area, rgb); }});
        if (options.idle)
        {
            context_.set_idle_callback(options.idle);
        }
    }

    ~WindowCore() override
    {
        if (keyboard_lent_ && !gone_)
        {
            window_->restore_keyboard_focus();
        }
    }

    void start(const std::shared_ptr<WindowCore>& self, const WindowOptions& options)
    {
        if (options.build)
        {
            options.build(context_);
        }
        const std::weak_ptr<WindowCore> weak = self;
        timer_ = scheduler_.add_timer(std::chrono::milliseconds(EditorWindow::frame_interval_ms),
                                      [weak]
                                      {
                                          if (const auto core = weak.lock())
                                          {
                                              core->tick();
                                          }
                                      });
        fd_watch_ = scheduler_.add_fd_watch(window_->fd(),
                                            [weak]
                                            {
                                                if (const auto core = weak.lock())
                                                {
                                                    core->read_events();
                                                }
                                            });
    }

    // Stops every callback; the core itself goes when the last holder lets go.
    void stop()
    {
        closed_ = true;
        unwatch();
    }

    Context& context() { return context_; }

    void set_visible(bool visible)
    {
        if (gone_ || visible == visible_)
        {
            return;
        }
        visible_ = visible;
        window_->set_mapped(visible);
        if (visible)
        {
            context_.redraw_all();
        }
    }

    void on_input(const RawInput& input) override
    {
        if (!closed_)
        {
            context_.handle_input(input);
        }
    }
    void on_expose(Rect) override { context_.redraw_all(); }
    // The content keeps its size; the frames fill the window's.
    void on_resized(int width, int height) override
    {
        context_.host_resized({static_cast<float>(width), static_cast<float>(height)});
    }
    // Nothing is read or drawn any more; the connection's fd would stay readable (a closed
    // connection always is), so that watching it would wake the host's loop for ever.
    void on_gone() override
    {
        gone_ = true;
        unwatch();
    }

private:
    void unwatch()
    {
        scheduler_.remove(timer_);
        scheduler_.remove(fd_watch_);
    }

    // Set while a tick or read_events runs. A handler may call into the host (a resize request),
    // and a host may run its loop from there: the timer or fd callback that comes back in then
    // neither dispatches nor draws in the middle of the first. The fd callback still reads the
    // connection into the window's own queue, which the next frame dispatches: a host that runs
    // its loop until nothing is pending must see the fd go quiet.
    struct Busy
    {
        explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
        ~Busy() { flag_ = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        bool& flag_;
    };

    void read_events()
    {
        if (closed_ || gone_)
        {
            return;
        }
        if (busy_)
        {
            window_->queue_events(*this);
            return;
        }
        const Busy busy(busy_);
        window_->dispatch(true, *this);
    }

    void tick()
    {
        if (closed_ || gone_ || busy_)
        {
            return;
        }
        const Busy busy(busy_);
        window_->dispatch(false, *this);
        // Input handlers may have closed the window.
        if (closed_ || gone_ || !visible_)
        {
            return;
        }
        window_->share_image(image_);
        const Rect drawn = context_.frame(std::chrono::steady_clock::now(), image_);
        if (!drawn.empty() && !closed_ && !gone_)
        {
            window_->present(image_.data().data(), image_.stride(), image_.width(), image_.height(),
                             drawn);
        }
    }

    std::unique_ptr<x11::X11Window> window_;
    WindowScheduler& scheduler_;
    Context context_;
    render::Image image_;
    WindowScheduler::Id timer_ = 0;
    WindowScheduler::Id fd_watch_ = 0;
    bool closed_ = false;
    bool gone_ = false;
    bool visible_ = true;
    bool keyboard_lent_ = false;
    bool busy_ = false;
};

std::variant<std::unique_ptr<EditorWindow>, std::string> EditorWindow::open(WindowOptions options)
{
    if (options.scheduler == nullptr)
    {
        fatal("An editor window needs a scheduler to run it");
    }
    const double scale = options.system_scale * options.user_scale;
    const int width = physical_side(options.logical_size.width, scale);
    const int height = physical_side(options.logical_size.height, scale);
    auto opened = x11::X11Window::open(options.parent, width, height);
    if (auto* error = std::get_if<std::string>(&opened))
    {
        return std::move(*error);
    }
    auto core = std::make_shared<WindowCore>(
        std::move(std::get<std::unique_ptr<x11::X11Window>>(opened)), options);
    core->start(core, options);
    return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(core)));
}

EditorWindow::EditorWindow(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

EditorWindow::~EditorWindow()
{
    core_->stop();
}

Context& EditorWindow::context()
{
    return core_->context();
}

void EditorWindow::set_visible(bool visible)
{
    core_->set_visible(visible);
}

} // namespace vorn::ui

#include "cases.hpp"
#include "editor_scene.hpp"

#include "support/x11/test_client.hpp"
#include "support/x11/xvfb_server.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/x11_window.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace bench
{
namespace
{

using vorn::ui::Context;
using vorn::ui::RawInput;
using vorn::ui::Rect;
using vorn::ui::render::Image;
using vorn::ui::x11::X11Window;

// How many times 100 ms the benchmark waits for its window to be shown.
constexpr int MAX_EXPOSE_WAITS = 50;

// Ignores what the window reports, as the editor's glue does with what it does not need; taking
// the events still matters, since the presenter learns from them that the server is done with a
// put.
class Sink final : public X11Window::Callbacks
{
public:
    void on_input(const RawInput&) override {}
    void on_expose(Rect) override { ++exposed; }
    void on_resized(int, int) override {}
    void on_gone() override { gone = true; }

    int exposed = 0;
    bool gone = false;
};

// The editor as its window glue runs it (vorn_ui/editor_window.cpp): a context and its image in a
// child window of a host's window, presented with MIT-SHM, events taken at the start of a frame.
class EditorUnderTest
{
public:
    explicit EditorUnderTest(double user_scale)
        : physical_width_(static_cast<int>(std::lround(EDITOR_SCENE_SIZE.width * user_scale))),
          physical_height_(static_cast<int>(std::lround(EDITOR_SCENE_SIZE.height * user_scale))),
          context_({.logical_size = EDITOR_SCENE_SIZE, .user_scale = user_scale}), image_(0, 0)
    {
        const auto& server = vorn::testing::x11::XvfbServer::instance();
        if (!server.running())
        {
            throw std::runtime_error(server.problem());
        }
        host_.emplace();
        if (!host_->connected())
        {
            throw std::runtime_error("cannot connect to Xvfb");
        }
        const xcb_window_t parent = host_->create_window(physical_width_, physical_height_);
        auto opened = X11Window::open(parent, physical_width_, physical_height_);
        if (auto* error = std::get_if<std::string>(&opened))
        {
            throw std::runtime_error(*error);
        }
        window_ = std::move(std::get<std::unique_ptr<X11Window>>(opened));
        if (window_->presentation() != X11Window::Presentation::SharedMemory)
        {
            throw std::runtime_error("the server does not take shared memory");
        }
        // Shown once the server exposed it.
        for (int wait = 0; sink_.exposed == 0; ++wait)
        {
            pollfd readable{window_->fd(), POLLIN, 0};
            if (sink_.gone || wait == MAX_EXPOSE_WAITS || ::poll(&readable, 1, 100) < 0)
            {
                throw std::runtime_error("the window was never exposed");
            }
            window_->dispatch(true, sink_);
        }
        scene_ = build_editor_scene(context_);
        // The first frame styles, lays out and draws everything.
        frame();
    }

    [[nodiscard]] EditorScene& scene() { return scene_; }
    [[nodiscard]] Context& context() { return context_; }
    [[nodiscard]] Image& image() { return image_; }

    // One frame: the window's events, the context's frame, and the presentation of what it drew.
    // Answers the drawn area.
    Rect frame()
    {
        window_->dispatch(true, sink_);
        const Rect drawn = context_.frame(std::chrono::steady_clock::now(), image_);
        present(drawn);
        return drawn;
    }

    // Shows `area` of the image.
    void present(Rect area)
    {
        if (!area.empty())
        {
            window_->present(image_.data().data(), image_.stride(), image_.width(), image_.height(),
                             area);
        }
    }

    // Takes the window's events, as every frame does first.
    void take_events() { window_->dispatch(true, sink_); }

private:
    int physical_width_;
    int physical_height_;
    std::optional<vorn::testing::x11::TestClient> host_;
    std::unique_ptr<X11Window> window_;
    Sink sink_;
    Context context_;
    Image image_;
    EditorScene scene_;
};

enum class Change
{
    // Everything drawn again, as after an exposure.
    Everything,
    // The value label's text changes, so one 180 x 30 view is drawn again.
    OneView,
    Nothing,
};

// Records the physical pixels one frame drew, so the table shows what each case covered.
void count_area(benchmark::State& state, Rect drawn)
{
    state.counters["drawn_px"] = static_cast<double>(drawn.width * drawn.height);
}

void run_frames(benchmark::State& state, double user_scale, Change change)
{
    EditorUnderTest editor(user_scale);
    int frame = 0;
    Rect drawn;
    for (auto _ : state)
    {
        switch (change)
        {
        case Change::Everything:
            editor.context().redraw_all();
            break;
        case Change::OneView:
            editor.scene().value->set_text(frame % 2 == 0 ? "-12.6 dB" : "-12.5 dB");
            break;
        case Change::Nothing:
            break;
        }
        drawn = editor.frame();
        ++frame;
    }
    // The drawn area is the view's, widened to whole pixels.
    const Rect value = editor.scene().value->bounds();
    if (change == Change::OneView && (drawn.width > std::ceil(value.width) + 1.0f ||
                                      drawn.height > std::ceil(value.height) + 1.0f))
    {
        state.SkipWithError("the frame drew more than the changed view");
    }
    if (change == Change::Nothing && !drawn.empty())
    {
        state.SkipWithError("a frame with nothing dirty drew");
    }
    count_area(state, drawn);
}

// The floor: cairo filling the window's image once, and presenting it all.
void run_floor(benchmark::State& state, double user_scale, bool present)
{
    EditorUnderTest editor(user_scale);
    Image& image = editor.image();
    cairo_t* cr = cairo_create(image.surface());
    const Rect whole{0.0f, 0.0f, static_cast<float>(image.width()),
                     static_cast<float>(image.height())};
    int frame = 0;
    for (auto _ : state)
    {
        const double grey = frame % 2 == 0 ? 0.25 : 0.5;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_paint(cr);
        cairo_surface_flush(image.surface());
        if (present)
        {
            editor.take_events();
            editor.present(whole);
        }
        benchmark::ClobberMemory();
        ++frame;
    }
    cairo_destroy(cr);
    count_area(state, whole);
}

void guarded(benchmark::State& state, const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
}

} // namespace

void register_ui_frames()
{
    for (const double scale : {1.0, 2.0})
    {
        const std::string suffix = "/scale_" + std::to_string(static_cast<int>(scale));
        const std::string floor = "floor=ui/floor/fill_and_present" + suffix;
        const auto add = [&](const std::string& name, std::function<void(benchmark::State&)> run,
                             const std::string& label)
        {
            benchmark::RegisterBenchmark((name + suffix).c_str(),
                                         [run, label](benchmark::State& state)
                                         {
                                             state.SetLabel(label);
                                             state.counters["ui_frame"] = 1;
                                             guarded(state, [&] { run(state); });
                                         })
                // The server's copy of each put counts too: the next put waits for it.
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        };
        add(
            "ui/floor/fill", [scale](auto& state) { run_floor(state, scale, false); }, "");
        add(
            "ui/floor/fill_and_present", [scale](auto& state) { run_floor(state, scale, true); },
            "");
        add(
            "ui/full_frame", [scale](auto& state) { run_frames(state, scale, Change::Everything); },
            floor);
        add(
            "ui/one_view", [scale](auto& state) { run_frames(state, scale, Change::OneView); },
            floor);
        add(
            "ui/nothing_dirty", [scale](auto& state) { run_frames(state, scale, Change::Nothing); },
            floor);
    }
}

} // namespace bench

#pragma once

// An editor's frames as its window glue runs them (vorn_ui/window/editor_window.cpp), for the frame
// benchmarks: a toolkit context and its image in a child window of a host's window under the
// Xvfb that the X11 test support starts, presented with MIT-SHM, events taken at the start of a
// frame.

#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xvfb_server.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/x11_window.hpp"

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

// The editor as its window glue runs it (vorn_ui/window/editor_window.cpp): a context and its image
// in a child window of a host's window, presented with MIT-SHM, events taken at the start of a
// frame.
class EditorUnderTest
{
public:
    // Opens a window of `logical_size` at `user_scale` and builds its tree with `build`.
    EditorUnderTest(vorn::ui::Size logical_size, double user_scale,
                    const std::function<void(Context&)>& build)
        : physical_width_(static_cast<int>(std::lround(logical_size.width * user_scale))),
          physical_height_(static_cast<int>(std::lround(logical_size.height * user_scale))),
          context_({.logical_size = logical_size, .user_scale = user_scale}), image_(0, 0)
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
        build(context_);
        // The first frame styles, lays out and draws everything.
        frame();
    }

    [[nodiscard]] Context& context() { return context_; }
    [[nodiscard]] Image& image() { return image_; }

    // One frame: the window's events, the context's frame, and the presentation of what it drew.
    // Answers the drawn area.
    Rect frame()
    {
        window_->dispatch(true, sink_);
        window_->share_image(image_);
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
};

} // namespace bench

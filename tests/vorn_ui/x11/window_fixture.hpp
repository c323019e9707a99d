#pragma once

#include "test_loop.hpp"
#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xvfb_server.hpp"
#include "vorn_ui/x11/x11_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace x11_tests
{

using vorn::ui::RawInput;
using vorn::ui::Rect;
using vorn::ui::x11::X11Window;

// Keeps what a window reports.
class Recorder final : public X11Window::Callbacks
{
public:
    void on_input(const RawInput& input) override { inputs.push_back(input); }
    void on_expose(Rect area) override { exposed.push_back(area); }
    void on_resized(int width, int height) override { resizes.emplace_back(width, height); }
    void on_gone() override { ++gone; }

    // The inputs of one kind, in order.
    template <typename T>
    [[nodiscard]] std::vector<T> inputs_of() const
    {
        std::vector<T> found;
        for (const RawInput& input : inputs)
        {
            if (const T* one = std::get_if<T>(&input))
            {
                found.push_back(*one);
            }
        }
        return found;
    }

    std::vector<RawInput> inputs;
    std::vector<Rect> exposed;
    std::vector<std::pair<int, int>> resizes;
    int gone = 0;
};

// The editor's frame timer.
inline constexpr std::chrono::milliseconds frame_period{15};

// An open window hooked to a loop as the editor's glue hooks it: its fd dispatches what the
// socket brings, and the frame timer what xcb queued meanwhile.
class HookedWindow
{
public:
    HookedWindow(TestLoop& loop, std::unique_ptr<X11Window> window)
        : loop_(loop), window_(std::move(window))
    {
        fd_watch_ = loop_.add_fd_watch(window_->fd(), [this] { window_->dispatch(true, seen); });
        timer_ = loop_.add_timer(frame_period, [this] { window_->dispatch(false, seen); });
    }
    ~HookedWindow()
    {
        loop_.remove(fd_watch_);
        loop_.remove(timer_);
    }
    HookedWindow(const HookedWindow&) = delete;
    HookedWindow& operator=(const HookedWindow&) = delete;

    X11Window& operator*() const { return *window_; }
    X11Window* operator->() const { return window_.get(); }
    [[nodiscard]] xcb_window_t id() const { return window_->window_id(); }

    Recorder seen;

private:
    TestLoop& loop_;
    std::unique_ptr<X11Window> window_;
    TestLoop::Id fd_watch_ = 0;
    TestLoop::Id timer_ = 0;
};

// Xvfb, the test's own X client with a parent window, and a loop to drive windows with.
class WindowTest : public ::testing::Test
{
protected:
    static constexpr int parent_width = 800;
    static constexpr int parent_height = 600;
    static constexpr std::uint32_t parent_background = 0x203040;

    void SetUp() override
    {
        VORN_REQUIRE_XVFB();
        client.emplace();
        ASSERT_TRUE(client->connected());
        parent = client->create_window(parent_width, parent_height, parent_background);
    }

    // A window in `in` (the parent by default), or null after failing the test.
    std::unique_ptr<HookedWindow>
    open_window(int width, int height,
                X11Window::Presentation presentation = X11Window::Presentation::SharedMemory,
                std::optional<xcb_window_t> in = std::nullopt)
    {
        X11Window::OpenResult opened =
            X11Window::open(in.value_or(parent), width, height, presentation);
        if (const std::string* error = std::get_if<std::string>(&opened))
        {
            ADD_FAILURE() << "open failed: " << *error;
            return nullptr;
        }
        return std::make_unique<HookedWindow>(
            loop, std::move(std::get<std::unique_ptr<X11Window>>(opened)));
    }

    // Pumps the loop until `done` holds (bounded; see TestLoop::pump_until).
    [[nodiscard]] bool pump_until(const std::function<bool()>& done)
    {
        return loop.pump_until(done);
    }

    // Pumps until the window was exposed once: it is mapped and on the screen.
    [[nodiscard]] bool wait_until_shown(const HookedWindow& window)
    {
        return pump_until([&] { return !window.seen.exposed.empty(); });
    }

    TestLoop loop;
    std::optional<vorn::testing::x11::TestClient> client;
    xcb_window_t parent = XCB_NONE;
};

} // namespace x11_tests

#pragma once

#include "editor_session.hpp"
#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xtest_input.hpp"
#include "tests/support/x11/xvfb_server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace editor_tests
{

// An X parent window the test owns, as a host's, and the input a user makes in it.
class EditorHostTest : public ::testing::TestWithParam<Standard>
{
protected:
    void SetUp() override
    {
        VORN_REQUIRE_XVFB();
        client_ = std::make_unique<vorn::testing::x11::TestClient>();
        ASSERT_TRUE(client_->connected());
        input_ = std::make_unique<vorn::testing::x11::XTestInput>(*client_);
        parent_ = client_->create_window(1600, 800, 0x336699);
    }

    [[nodiscard]] vorn::testing::x11::TestClient& client() { return *client_; }
    [[nodiscard]] vorn::testing::x11::XTestInput& input() { return *input_; }
    [[nodiscard]] xcb_window_t parent() const { return parent_; }

    // The editor's window: the only child of the parent (or of `parent`), once there is one.
    [[nodiscard]] std::optional<xcb_window_t> editor_window(xcb_window_t parent = 0)
    {
        const auto children = client_->children(parent != 0 ? parent : parent_);
        if (children.size() != 1)
        {
            return std::nullopt;
        }
        return children.front();
    }
    [[nodiscard]] std::optional<std::pair<int, int>> editor_window_size()
    {
        const auto window = editor_window();
        return window ? client_->size_of(*window) : std::nullopt;
    }
    // The parent window at the editor's size, following every size the host agrees to, as a
    // host's window follows its editor.
    void host_window_follows(EditorSession& session)
    {
        const auto [width, height] = session.size();
        client_->resize_window(parent_, static_cast<int>(width), static_cast<int>(height));
        session.resize_parent_with(
            [this](std::uint32_t w, std::uint32_t h)
            { client_->resize_window(parent_, static_cast<int>(w), static_cast<int>(h)); });
    }
    // Both the editor's window and the host's have this size.
    [[nodiscard]] bool host_and_editor_are(std::pair<int, int> size)
    {
        return editor_window_size() == size && client_->size_of(parent_) == size;
    }
    // The editors' theme background.
    static constexpr std::uint32_t background = 0xfafafa;

    // Pumps until the editor's window (in `parent`, or in the parent) shows the theme's
    // background at (x, y): it has drawn its first frame.
    [[nodiscard]] bool wait_until_drawn(EditorSession& session, int x, int y,
                                        xcb_window_t parent = 0)
    {
        return session.pump_until(
            [&]
            {
                const auto window = editor_window(parent);
                if (!window)
                {
                    return false;
                }
                const auto pixel = client_->read_pixels(*window, x, y, 1, 1);
                return !pixel.empty() && pixel.front() == background;
            });
    }
    // A left-button drag in the coordinates of `window` (the parent by default), then pumping
    // the editor until it has handled it.
    void drag(EditorSession& session, std::pair<int, int> from, std::pair<int, int> to,
              xcb_window_t window = 0)
    {
        window = window != 0 ? window : parent_;
        input_->move_pointer(window, from.first, from.second);
        input_->press_button(1);
        input_->move_pointer(window, to.first, to.second);
        input_->release_button(1);
        settle(session);
    }
    void click(EditorSession& session, std::pair<int, int> at, xcb_window_t window = 0)
    {
        input_->move_pointer(window != 0 ? window : parent_, at.first, at.second);
        input_->click(1);
        settle(session);
    }
    // Lets the editor handle everything the server sent so far (a few frames).
    void settle(EditorSession& session)
    {
        client_->sync();
        int frames = 0;
        static_cast<void>(session.pump_until([&] { return ++frames > 4; }));
    }

private:
    std::unique_ptr<vorn::testing::x11::TestClient> client_;
    std::unique_ptr<vorn::testing::x11::XTestInput> input_;
    xcb_window_t parent_ = 0;
};

} // namespace editor_tests

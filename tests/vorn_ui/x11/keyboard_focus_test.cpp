/*
 * Checks the window's take_keyboard_focus and restore_keyboard_focus against a running X server.
 * Taking moves the input focus to the window and records a focus-in. Restoring hands the focus
 * back to the earlier holder, a window or PointerRoot, only while that still makes sense. After
 * restoring, each check resizes the window and waits for the new size: the server handles one
 * client's requests in order, so it has handled the restore by then.
 */
#include "window_fixture.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::ui::FocusInput;

using KeyboardFocusTest = WindowTest;

TEST_F(KeyboardFocusTest, TheFocusGoesBackWhereItWasWhenThatIsStillSensible)
{
    // Where the focus should be after restoring; turned into a window id once the windows exist.
    enum class Expect
    {
        Previous,
        Window,
        Elsewhere,
        PointerRoot,
    };
    struct Case
    {
        const char* name;
        // True: the focus starts on PointerRoot instead of a window of the host.
        bool from_pointer_root;
        // What happens while the window has the focus.
        std::function<void(vorn::testing::x11::TestClient&, xcb_window_t previous,
                           xcb_window_t elsewhere)>
            meanwhile;
        Expect after_restore;
    };
    // For cases where nothing changes while the window holds the focus.
    const auto nothing = [](auto&, xcb_window_t, xcb_window_t) {};
    const Case cases[] = {
        {"back to the host's window", false, nothing, Expect::Previous},
        {"back to PointerRoot", true, nothing, Expect::PointerRoot},
        {"the host's window went away", false,
         [](auto& client, xcb_window_t previous, xcb_window_t) { client.destroy_window(previous); },
         Expect::Window},
        {"the user moved the focus on", false,
         [](auto& client, xcb_window_t, xcb_window_t elsewhere)
         { client.set_input_focus(elsewhere); },
         Expect::Elsewhere},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh windows per case, destroyed at the end of the loop body, so cases do not share a
        // focus holder.
        const xcb_window_t previous = client->create_window(40, 40, 0, 1000, 0);
        const xcb_window_t elsewhere = client->create_window(40, 40, 0, 1100, 0);
        const auto window = open_window(300, 200);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(wait_until_shown(*window));
        const xcb_window_t pointer_root = XCB_INPUT_FOCUS_POINTER_ROOT;
        // The focus holder before taking, which restoring aims to bring back.
        client->set_input_focus(c.from_pointer_root ? pointer_root : previous);

        (*window)->take_keyboard_focus();
        ASSERT_TRUE(pump_until([&] { return client->input_focus() == window->id(); }));
        // Taking the focus must also reach the window as a focus-in.
        ASSERT_TRUE(pump_until([&] { return !window->seen.inputs_of<FocusInput>().empty(); }));
        EXPECT_TRUE(window->seen.inputs_of<FocusInput>().front().focused);

        // Runs between take and restore: it destroys the earlier holder or moves the focus on.
        c.meanwhile(*client, previous, elsewhere);
        (*window)->restore_keyboard_focus();
        xcb_window_t expected = XCB_NONE;
        switch (c.after_restore)
        {
        case Expect::Previous:
            expected = previous;
            break;
        case Expect::Window:
            expected = window->id();
            break;
        case Expect::Elsewhere:
            expected = elsewhere;
            break;
        case Expect::PointerRoot:
            expected = pointer_root;
            break;
        }
        // The server handles the window's requests in order: once it has made the resize, it
        // has handled whatever restoring sent.
        (*window)->resize(301, 200);
        ASSERT_TRUE(pump_until(
            [&] {
                return client->size_of(window->id()) == std::pair{301, 200};
            }));
        EXPECT_EQ(client->input_focus(), expected);
        client->destroy_window(previous);
        client->destroy_window(elsewhere);
    }
}

TEST_F(KeyboardFocusTest, TakingTwiceStillGivesBackToTheFirstOwner)
{
    const xcb_window_t previous = client->create_window(40, 40, 0, 1000, 0);
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    client->set_input_focus(previous);
    (*window)->take_keyboard_focus();
    // The second take happens while the window already holds the focus; restoring must still go
    // back to `previous`, not to the window itself.
    ASSERT_TRUE(pump_until([&] { return client->input_focus() == window->id(); }));
    (*window)->take_keyboard_focus();
    (*window)->restore_keyboard_focus();
    (*window)->resize(301, 200);
    ASSERT_TRUE(pump_until([&] { return client->size_of(window->id()) == std::pair{301, 200}; }));
    EXPECT_EQ(client->input_focus(), previous);
}

} // namespace
} // namespace x11_tests

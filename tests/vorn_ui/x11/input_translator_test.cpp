/*
 * Checks that input sent through XTest reaches an opened window as the toolkit's input values:
 * pointer buttons with position, modifiers and server time, X buttons one to seven as mouse
 * buttons or wheel steps, pointer motion and leaving, keys with their text and modifiers, and
 * focus changes. Every test opens a window through the WindowTest fixture and waits until it is
 * shown, then drives the server through the test client. It pumps events until the window's
 * recorded inputs reach an expected count, so a missing event fails the pump assertion before any
 * index goes out of range.
 */
#include "tests/support/x11/xtest_input.hpp"
#include "window_fixture.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>
#include <string>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::testing::x11::XTestInput;
using vorn::ui::FocusInput;
using vorn::ui::Key;
using vorn::ui::KeyInput;
using vorn::ui::Modifiers;
using vorn::ui::MouseButton;
using vorn::ui::MouseScroll;
using vorn::ui::PointerButton;
using vorn::ui::PointerButtonInput;
using vorn::ui::PointerLeaveInput;
using vorn::ui::PointerMotionInput;

using InputTranslatorTest = WindowTest;

TEST_F(InputTranslatorTest, AClickGivesPressAndReleaseWithPositionAndServerTime)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    XTestInput input(*client);
    input.move_pointer(window->id(), 30, 40);
    // Reading the server time before and after the click brackets it, so both timestamps must fall
    // between the two readings.
    const std::uint32_t before = client->server_time();
    input.click(1);
    const std::uint32_t after = client->server_time();
    ASSERT_TRUE(
        pump_until([&] { return window->seen.inputs_of<PointerButtonInput>().size() == 2; }));

    const auto buttons = window->seen.inputs_of<PointerButtonInput>();
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_FALSE(buttons[1].pressed);
    for (const PointerButtonInput& button : buttons)
    {
        EXPECT_EQ(button.button, PointerButton{MouseButton::Left});
        // The pointer was moved to (30, 40) given against the window's id, and the inputs report
        // that same point as floats.
        EXPECT_EQ(button.x, 30.0f);
        EXPECT_EQ(button.y, 40.0f);
        EXPECT_EQ(button.modifiers, Modifiers{});
        EXPECT_GE(button.time_ms, before);
        EXPECT_LE(button.time_ms, after);
    }
    // A press never carries a later time than its release.
    EXPECT_LE(buttons[0].time_ms, buttons[1].time_ms);
}

// The toolkit counts clicks by the server's timestamps, so both presses of a double click carry
// them, in order.
TEST_F(InputTranslatorTest, ADoubleClicksPressesCarryTheServersTimestamps)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    XTestInput input(*client);
    input.move_pointer(window->id(), 100, 50);
    const std::uint32_t before = client->server_time();
    input.click(1);
    // This reading splits the two clicks: the first press must come at or before it and the second
    // at or after it.
    const std::uint32_t between = client->server_time();
    input.click(1);
    const std::uint32_t after = client->server_time();
    ASSERT_TRUE(
        pump_until([&] { return window->seen.inputs_of<PointerButtonInput>().size() == 4; }));

    const auto buttons = window->seen.inputs_of<PointerButtonInput>();
    // Each click records a press then a release, so indices 0 and 2 are the two presses.
    ASSERT_TRUE(buttons[0].pressed && buttons[2].pressed);
    EXPECT_GE(buttons[0].time_ms, before);
    EXPECT_LE(buttons[0].time_ms, between);
    EXPECT_GE(buttons[2].time_ms, between);
    EXPECT_LE(buttons[2].time_ms, after);
    // The pointer does not move between the clicks, so both presses report the same point.
    EXPECT_EQ(buttons[2].x, buttons[0].x);
    EXPECT_EQ(buttons[2].y, buttons[0].y);
}

TEST_F(InputTranslatorTest, ButtonsOneToSevenBecomeMouseButtonsAndWheelLines)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    XTestInput input(*client);
    input.move_pointer(window->id(), 5, 6);
    struct Case
    {
        std::uint8_t x_button;
        PointerButton button;
    };
    // 4 and 5 turn the wheel a line up and down, 6 and 7 a line left and right.
    const std::vector<Case> cases = {
        {1, MouseButton::Left},       {2, MouseButton::Middle},      {3, MouseButton::Right},
        {4, MouseScroll{0.0f, 1.0f}}, {5, MouseScroll{0.0f, -1.0f}}, {6, MouseScroll{-1.0f, 0.0f}},
        {7, MouseScroll{1.0f, 0.0f}},
    };
    // The buttons are pressed in table order, so the window's recorded inputs line up with the
    // cases by index; the check below looks at presses only.
    for (const Case& c : cases)
    {
        input.press_button(c.x_button);
    }
    ASSERT_TRUE(pump_until(
        [&] { return window->seen.inputs_of<PointerButtonInput>().size() == cases.size(); }));
    const auto seen = window->seen.inputs_of<PointerButtonInput>();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Cast to int so the uint8_t streams as a number, not as a character.
        EXPECT_EQ(seen[i].button, cases[i].button) << "X button " << int{cases[i].x_button};
        EXPECT_TRUE(seen[i].pressed);
    }
}

TEST_F(InputTranslatorTest, ThePointerEnteringMovingAndLeavingGivesMovesAndALeave)
{
    // Made before the window exists so the pointer can be parked on the root first.
    XTestInput input(*client);
    // Away from where the window appears, which would be an entry too.
    input.move_pointer(client->root(), 700, 500);
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    // The first move brings the pointer into the window; the later move to the root takes it out.
    input.move_pointer(window->id(), 10, 20);
    input.move_pointer(window->id(), 15, 25);
    input.move_pointer(client->root(), 700, 500);
    // The leave comes after the motions, so once it is recorded the motions checked below are
    // there too.
    ASSERT_TRUE(pump_until([&] { return !window->seen.inputs_of<PointerLeaveInput>().empty(); }));

    std::vector<std::pair<float, float>> moves;
    for (const PointerMotionInput& move : window->seen.inputs_of<PointerMotionInput>())
    {
        moves.emplace_back(move.x, move.y);
    }
    // Entering at (10, 20) counts as a move there, then comes the move itself.
    EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{{10, 20}, {10, 20}, {15, 25}}));
    // Nothing is recorded after the pointer leaves: the leave is the window's last input.
    EXPECT_TRUE(std::holds_alternative<PointerLeaveInput>(window->seen.inputs.back()));
}

TEST_F(InputTranslatorTest, KeysGiveTheirKeyTextAndModifiers)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> held;
        std::uint32_t typed;
        Key key;
        std::string text;
        Modifiers modifiers;
    };
    // Each row gives the keys held, the key typed, and the key, text and modifiers its press must
    // report; digits and Tab map to Key::Other.
    const Case cases[] = {
        {"a letter", {}, XKB_KEY_a, Key::A, "a", {}},
        {"Shift held", {XKB_KEY_Shift_L}, XKB_KEY_a, Key::A, "A", {.shift = true}},
        {"Control held types nothing",
         {XKB_KEY_Control_L},
         XKB_KEY_a,
         Key::A,
         "",
         {.control = true}},
        {"Alt held", {XKB_KEY_Alt_L}, XKB_KEY_a, Key::A, "a", {.alt = true}},
        {"a digit", {}, XKB_KEY_1, Key::Other, "1", {}},
        {"a digit with Shift", {XKB_KEY_Shift_L}, XKB_KEY_1, Key::Other, "!", {.shift = true}},
        {"Enter", {}, XKB_KEY_Return, Key::Enter, "", {}},
        {"Escape", {}, XKB_KEY_Escape, Key::Escape, "", {}},
        {"Backspace", {}, XKB_KEY_BackSpace, Key::Backspace, "", {}},
        {"Delete", {}, XKB_KEY_Delete, Key::Delete, "", {}},
        {"Left", {}, XKB_KEY_Left, Key::Left, "", {}},
        {"Right with Shift", {XKB_KEY_Shift_L}, XKB_KEY_Right, Key::Right, "", {.shift = true}},
        {"Home", {}, XKB_KEY_Home, Key::Home, "", {}},
        {"End", {}, XKB_KEY_End, Key::End, "", {}},
        {"Tab types nothing", {}, XKB_KEY_Tab, Key::Other, "", {}},
    };
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    // Key events go to the focused window, so the window takes the focus once for all cases.
    client->set_input_focus(window->id());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count and indices below cover only this case's events.
        window->seen.inputs.clear();
        {
            // The inner scope ends this XTestInput before pumping; the count below relies on the
            // held keys having been released by then.
            XTestInput input(*client);
            for (const std::uint32_t keysym : c.held)
            {
                input.press_key(keysym);
            }
            input.type_key(c.typed);
        }
        // The held keys' presses, the typed key's press and release, the held keys' releases.
        const std::size_t count = 2 * c.held.size() + 2;
        ASSERT_TRUE(pump_until([&] { return window->seen.inputs_of<KeyInput>().size() == count; }));
        const auto keys = window->seen.inputs_of<KeyInput>();
        // Example: with Shift held the inputs are the Shift press, the a press, the a release and
        // the Shift release, a count of 4, so the typed key's press is at index 1 and its release
        // at index 2.
        const KeyInput& press = keys[c.held.size()];
        const KeyInput& release = keys[c.held.size() + 1];
        EXPECT_TRUE(press.pressed);
        EXPECT_EQ(press.key, c.key);
        EXPECT_EQ(press.text, c.text);
        EXPECT_EQ(press.modifiers, c.modifiers);
        EXPECT_FALSE(release.pressed);
        EXPECT_EQ(release.key, c.key);
        // A release carries no text, even for a key whose press typed some.
        EXPECT_EQ(release.text, "");
    }
}

TEST_F(InputTranslatorTest, ModifierKeysAreKeysToo)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    client->set_input_focus(window->id());
    {
        XTestInput input(*client);
        // Each type_key records a press and a release, so three keys give six inputs.
        input.type_key(XKB_KEY_Shift_L);
        input.type_key(XKB_KEY_Control_R);
        input.type_key(XKB_KEY_Alt_L);
    }
    ASSERT_TRUE(pump_until([&] { return window->seen.inputs_of<KeyInput>().size() == 6; }));
    std::vector<Key> keys;
    for (const KeyInput& key : window->seen.inputs_of<KeyInput>())
    {
        keys.push_back(key.key);
    }
    // Left and right variants alike map to the plain Key: Control_R reports Key::Control, each key
    // as a pair of press and release.
    EXPECT_EQ(keys, (std::vector{Key::Shift, Key::Shift, Key::Control, Key::Control, Key::Alt,
                                 Key::Alt}));
}

TEST_F(InputTranslatorTest, FocusChangesAreReportedOnce)
{
    const auto window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    const xcb_window_t elsewhere = client->create_window(20, 20, 0, 900, 0);
    client->set_input_focus(window->id());
    // Focusing the window that already holds the focus reports nothing, so four focus requests
    // give three changes: in, out to the other window, and in again.
    client->set_input_focus(window->id());
    client->set_input_focus(elsewhere);
    client->set_input_focus(window->id());
    ASSERT_TRUE(pump_until([&] { return window->seen.inputs_of<FocusInput>().size() == 3; }));
    std::vector<bool> focused;
    for (const FocusInput& focus : window->seen.inputs_of<FocusInput>())
    {
        focused.push_back(focus.focused);
    }
    EXPECT_EQ(focused, (std::vector{true, false, true}));
}

} // namespace
} // namespace x11_tests

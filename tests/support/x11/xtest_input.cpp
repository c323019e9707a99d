/*
 * Implements XTestInput. The constructor reads the server's keyboard mapping once, so later keysym
 * lookups need no request. Every press or release goes through fake, which sends one XTEST event,
 * waits for the server and updates the list of held keys or buttons. The destructor releases
 * whatever those lists still hold. Pointer motion is first translated into root coordinates,
 * because the fake motion is placed on the root window.
 */
#include "xtest_input.hpp"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vorn::testing::x11
{

namespace
{

// Deleter for the replies xcb allocates with malloc, so that unique_ptr frees them with std::free.
struct Free
{
    void operator()(void* memory) const { std::free(memory); }
};

} // namespace

XTestInput::XTestInput(TestClient& client) : client_(client)
{
    xcb_connection_t* connection = client_.connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    min_keycode_ = setup->min_keycode;
    // Keycodes from min to max inclusive; for example 8..255 gives 248.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, Free> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, min_keycode_, count), nullptr));
    // Without a mapping, keysyms_ stays empty and keysyms_per_keycode_ stays 0, so every
    // keycode_of call reports a failure.
    if (mapping == nullptr)
    {
        return;
    }
    keysyms_per_keycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

XTestInput::~XTestInput()
{
    // Iterates over a copy because fake erases from held_keys_ while it releases.
    for (const std::uint8_t key : std::vector(held_keys_))
    {
        fake(XCB_KEY_RELEASE, key);
    }
    for (const std::uint8_t button : std::vector(held_buttons_))
    {
        fake(XCB_BUTTON_RELEASE, button);
    }
}

void XTestInput::move_pointer(xcb_window_t window, int x, int y)
{
    xcb_connection_t* connection = client_.connection();
    const std::unique_ptr<xcb_translate_coordinates_reply_t, Free> on_root(
        xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, window, client_.root(),
                                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
            nullptr));
    // A failed translation means the window is gone; ASSERT returns from this method before any
    // motion is sent.
    ASSERT_NE(on_root, nullptr) << "window " << window << " does not exist";
    // Detail 0 makes the motion absolute, at the root position just translated.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, client_.root(),
                        on_root->dst_x, on_root->dst_y, 0);
    client_.sync();
}

void XTestInput::press_button(std::uint8_t button)
{
    fake(XCB_BUTTON_PRESS, button);
}

void XTestInput::release_button(std::uint8_t button)
{
    fake(XCB_BUTTON_RELEASE, button);
}

void XTestInput::click(std::uint8_t button)
{
    press_button(button);
    release_button(button);
}

void XTestInput::press_key(std::uint32_t keysym)
{
    fake(XCB_KEY_PRESS, keycode_of(keysym));
}

void XTestInput::release_key(std::uint32_t keysym)
{
    fake(XCB_KEY_RELEASE, keycode_of(keysym));
}

void XTestInput::type_key(std::uint32_t keysym)
{
    press_key(keysym);
    release_key(keysym);
}

std::uint8_t XTestInput::keycode_of(std::uint32_t keysym) const
{
    // keysyms_ holds keysyms_per_keycode_ entries per keycode, in keycode order, so the first
    // match's index divided by that width, plus min_keycode_, is its keycode; for example width 4,
    // index 42 and min 8 give 8 + 10 = 18.
    const auto found = std::find(keysyms_.begin(), keysyms_.end(), keysym);
    if (found == keysyms_.end() || keysyms_per_keycode_ == 0)
    {
        ADD_FAILURE() << "No key of the server's keyboard carries keysym 0x" << std::hex << keysym;
        // 0 is returned for a missing keysym, and fake then sends nothing.
        return 0;
    }
    return static_cast<std::uint8_t>(min_keycode_ +
                                     (found - keysyms_.begin()) / keysyms_per_keycode_);
}

void XTestInput::fake(std::uint8_t type, std::uint8_t detail)
{
    if (detail == 0)
    {
        return;
    }
    xcb_test_fake_input(client_.connection(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Waits so that the server has made the event before the caller goes on.
    client_.sync();
    auto& held =
        type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE ? held_buttons_ : held_keys_;
    // Erasing first keeps each code in the list at most once: pressing an already held key does
    // not add it twice, and a release just removes it.
    std::erase(held, detail);
    if (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS)
    {
        held.push_back(detail);
    }
}

} // namespace vorn::testing::x11

#pragma once

#include "test_client.hpp"

#include <cstdint>
#include <vector>

namespace vorn::testing::x11
{

// Input as a user makes it, through the XTEST extension on the test's client: the server sends
// it to windows like real input, with its own timestamps. Each call waits until the server has
// made the events. Whatever is still held down is released on destruction, so that a failed
// test leaves no key pressed for the next one.
class XTestInput
{
public:
    explicit XTestInput(TestClient& client);
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // Moves the pointer to (x, y) in `window`'s coordinates.
    void move_pointer(xcb_window_t window, int x, int y);
    void press_button(std::uint8_t button);
    void release_button(std::uint8_t button);
    void click(std::uint8_t button);

    // Keys by keysym (XKB_KEY_a, XKB_KEY_Shift_L, ...), on the first keycode that carries it.
    void press_key(std::uint32_t keysym);
    void release_key(std::uint32_t keysym);
    void type_key(std::uint32_t keysym);

private:
    [[nodiscard]] std::uint8_t keycode_of(std::uint32_t keysym) const;
    void fake(std::uint8_t type, std::uint8_t detail);

    TestClient& client_;
    std::uint8_t min_keycode_ = 0;
    int keysyms_per_keycode_ = 0;
    std::vector<std::uint32_t> keysyms_;
    std::vector<std::uint8_t> held_buttons_;
    std::vector<std::uint8_t> held_keys_;
};

} // namespace vorn::testing::x11

/*
 * Checks that ClickCounter counts repeated presses of one button at one exact position, with at
 * most 500 ms between presses, up to 3 before starting again at 1.
 */
#include "vorn_ui/events/click_counter.hpp"

#include <gtest/gtest.h>

namespace
{

using vorn::ui::ClickCounter;
using vorn::ui::MouseButton;
using vorn::ui::Point;

TEST(ClickCounter, CountsPressesOfOneButtonAtOnePlaceWithinHalfASecond)
{
    struct Press
    {
        MouseButton button;
        Point position;
        std::uint32_t time_ms;
        // The count press should return.
        int expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"single", {{MouseButton::Left, {5, 5}, 1000, 1}}},
        {"double and triple",
         {{MouseButton::Left, {5, 5}, 1000, 1},
          {MouseButton::Left, {5, 5}, 1200, 2},
          {MouseButton::Left, {5, 5}, 1400, 3}}},
        {"the press after a triple starts again",
         {{MouseButton::Left, {5, 5}, 0, 1},
          {MouseButton::Left, {5, 5}, 100, 2},
          {MouseButton::Left, {5, 5}, 200, 3},
          {MouseButton::Left, {5, 5}, 300, 1}}},
        {"exactly 0.5 s still counts",
         {{MouseButton::Left, {5, 5}, 1000, 1}, {MouseButton::Left, {5, 5}, 1500, 2}}},
        {"later than 0.5 s does not",
         {{MouseButton::Left, {5, 5}, 1000, 1}, {MouseButton::Left, {5, 5}, 1501, 1}}},
        {"another position does not",
         {{MouseButton::Left, {5, 5}, 1000, 1}, {MouseButton::Left, {6, 5}, 1100, 1}}},
        {"another button does not",
         {{MouseButton::Left, {5, 5}, 1000, 1}, {MouseButton::Right, {5, 5}, 1100, 1}}},
        {"the server clock wraps",
         {{MouseButton::Left, {5, 5}, 0xFFFFFF00u, 1}, {MouseButton::Left, {5, 5}, 0x40u, 2}}},
    };
    // In the wrapping case, the time difference is taken modulo 2^32: 0x100 plus 0x40 is 320 ms,
    // within the window.
    for (const Case& c : cases)
    {
        // A fresh counter for each case, so no case depends on another.
        ClickCounter counter;
        for (std::size_t i = 0; i < c.presses.size(); ++i)
        {
            const Press& p = c.presses[i];
            // A position one pixel off, another button, or a gap of 501 ms each restarts the count
            // at 1; a gap of exactly 500 ms still counts.
            EXPECT_EQ(counter.press(p.button, p.position, p.time_ms), p.expected)
                << c.name << ", press " << i;
        }
    }
}

} // namespace

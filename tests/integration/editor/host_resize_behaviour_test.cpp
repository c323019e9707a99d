// Hosts that do more around the editor's resize requests than answer them, through both
// standards: a host that runs its loop until nothing is pending inside its resize callback, and a
// host that gave the editor's window a size of its own and then refuses the editor's request.
//
// The test plug-in's editor is 420 x 360 (640 x 360 wide): the "Wide" button at (5, 5), the
// resize handle the 20 x 20 square at (400, 340).

#include "editor_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace editor_tests
{
namespace
{

constexpr char plugin_id[] = "example.quennick.vorn-test-plugin";
constexpr char class_id[] = "VornTestPluginQn";

// A host loop inside a callback that has not gone idle after this many passes never will.
constexpr int idle_pass_limit = 1000;

using Size = std::pair<std::uint32_t, std::uint32_t>;

std::unique_ptr<EditorSession> test_plugin(Standard standard)
{
    return standard == Standard::Clap
               ? EditorSession::create(standard, VORN_TEST_PLUGIN_EDITOR_CLAP, plugin_id)
               : EditorSession::create(standard, VORN_TEST_PLUGIN_EDITOR_VST3, class_id);
}

class HostResizeBehaviourTest : public EditorHostTest
{
};

// The user asks for another size with the "Wide" button or the resize handle; inside its resize
// callback the host runs its loop until nothing is pending, while the user clicks "Wide" once
// more. The loop ends, and the click that came in meanwhile is handled afterwards: the editor
// asks again, for the size that click chose.
TEST_P(HostResizeBehaviourTest, AHostLoopRunUntilIdleInsideTheResizeCallbackEnds)
{
    struct Row
    {
        const char* name;
        // The user's drag in the host's window; a click where both are the same.
        std::pair<int, int> from;
        std::pair<int, int> to;
        std::vector<Size> asked;
    };
    const Row rows[] = {
        {"the Wide button", {20, 20}, {20, 20}, {{640, 360}, {420, 360}}},
        // The handle zooms by 1.5; the click then makes the editor wide at that scale.
        {"the resize handle", {410, 350}, {615, 525}, {{630, 540}, {960, 540}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(
            name_of(GetParam()) + ", a host loop until idle inside the resize callback, " +
            row.name);
        auto session = test_plugin(GetParam());
        ASSERT_TRUE(session->open(parent()));
        host_window_follows(*session);
        ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
        int resize_calls = 0;
        std::optional<int> idle_after;
        session->inside_resize_callback(
            [&]
            {
                if (++resize_calls != 1)
                {
                    return;
                }
                // The user's click reaches the editor's connection while the host is busy with
                // the request; the host serves its loop a few times, then until nothing is
                // pending.
                // Not where the first click was: that would be a double click.
                input().move_pointer(parent(), 24, 22);
                input().click(1);
                client().sync();
                int passes = 0;
                static_cast<void>(session->pump_until([&] { return ++passes > 4; }));
                idle_after = session->pump_until_idle(idle_pass_limit);
            });
        input().move_pointer(parent(), row.from.first, row.from.second);
        input().press_button(1);
        input().move_pointer(parent(), row.to.first, row.to.second);
        input().release_button(1);
        ASSERT_TRUE(session->pump_until([&] { return resize_calls == 2; }));
        EXPECT_TRUE(idle_after.has_value()) << "still busy after " << idle_pass_limit << " passes";
        const Size last = row.asked.back();
        const std::pair<int, int> expected{static_cast<int>(last.first),
                                           static_cast<int>(last.second)};
        ASSERT_TRUE(session->pump_until([&] { return host_and_editor_are(expected); }));
        settle(*session);
        EXPECT_EQ(session->resize_requests(), row.asked);
        EXPECT_TRUE(host_and_editor_are(expected));
        EXPECT_EQ(session->size(), last);
        EXPECT_TRUE(wait_until_drawn(*session, expected.first - 30, expected.second - 3));
        session->close();
    }
}

// The host made its window and the editor's another size than the editor's 420 x 360 (as hosts
// do that keep their plug-in windows as wide as a toolbar); then the user asks for another size
// and the host refuses. Both windows keep the host's size, the editor still answers 420 x 360,
// and the window shows what it showed before: the content at 420 x 360, the background beyond.
TEST_P(HostResizeBehaviourTest, ARefusedResizeGivesTheWindowBackTheSizeTheHostGaveIt)
{
    struct Row
    {
        const char* name;
        std::pair<int, int> host_size;
        std::pair<int, int> from;
        std::pair<int, int> to;
    };
    const Row rows[] = {
        {"larger, the Wide button", {500, 400}, {20, 20}, {20, 20}},
        {"larger, the resize handle", {500, 400}, {410, 350}, {615, 525}},
        {"smaller, the Wide button", {300, 200}, {20, 20}, {20, 20}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto session = test_plugin(GetParam());
        ASSERT_TRUE(session->open(parent()));
        ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
        const xcb_window_t window = *editor_window();
        const auto [width, height] = row.host_size;
        client().resize_window(parent(), width, height);
        client().resize_window(window, width, height);
        // The pointer away from the editor, so that nothing shows hovered.
        const auto away = [&] { input().move_pointer(parent(), width + 50, height + 50); };
        away();
        ASSERT_TRUE(wait_until_drawn(*session, width - 3, height - 3));
        settle(*session);
        const auto shown = client().read_pixels(window, 0, 0, width, height);

        session->answer_resizes(false);
        input().move_pointer(parent(), row.from.first, row.from.second);
        input().press_button(1);
        input().move_pointer(parent(), row.to.first, row.to.second);
        input().release_button(1);
        away();
        ASSERT_TRUE(session->pump_until([&] { return !session->resize_requests().empty(); }));
        settle(*session);
        EXPECT_EQ(editor_window_size(), row.host_size);
        EXPECT_EQ(client().size_of(parent()), row.host_size);
        EXPECT_EQ(session->size(), (Size{420, 360}));
        EXPECT_TRUE(session->pump_until(
            [&] { return client().read_pixels(window, 0, 0, width, height) == shown; }));
        session->close();
        client().resize_window(parent(), 1600, 800);
    }
}

INSTANTIATE_TEST_SUITE_P(BothStandards, HostResizeBehaviourTest,
                         ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests

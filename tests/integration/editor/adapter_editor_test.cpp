// The test plug-in's editor on the GUI adapter, opened by each standard's test host in an X11
// window: its size, gestures from a slider drag (and from one the editor's closing cuts short),
// refreshes after host changes (in both views of one VST3 instance too), the resize handle and the
// size negotiation, state loads, and hosts that open, close and destroy in every order.
//
// The editor is 420 x 360 (640 x 360 wide): a 40 px top bar with the "Wide" button at (5, 5),
// then the generic list of the eight parameters: rows 30 px high from y = 50, 35 px apart, each
// slider 180 px wide at x = 230 with a 1 px border. The resize handle is the 20 x 20 square at
// (400, 340).

#include "editor_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace editor_tests
{
namespace
{

constexpr char plugin_id[] = "example.quennick.vorn-test-plugin";
constexpr char class_id[] = "VornTestPluginQn";

// A slider's value moves a pixel's worth per 1/178 of its range.
constexpr double one_pixel = 1.0 / 178.0;

std::unique_ptr<EditorSession> test_plugin(Standard standard)
{
    return standard == Standard::Clap
               ? EditorSession::create(standard, VORN_TEST_PLUGIN_EDITOR_CLAP, plugin_id)
               : EditorSession::create(standard, VORN_TEST_PLUGIN_EDITOR_VST3, class_id);
}

std::string state_text(const std::vector<std::uint8_t>& state)
{
    return {state.begin(), state.end()};
}

class AdapterEditorTest : public EditorHostTest
{
};

TEST_P(AdapterEditorTest, OpensAtItsSizeAsTheParentsChild)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{420, 360}));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    EXPECT_EQ(editor_window_size(), (std::pair{420, 360}));
    session->close();
    EXPECT_FALSE(editor_window());
}

TEST_P(AdapterEditorTest, ASliderDragReachesTheHostAsOneGesture)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    // Press in the middle of the gain slider (its value, 0.5, stays), drag 50 px right.
    drag(*session, {320, 65}, {370, 65});
    const auto gestures = session->gestures();
    const std::uint32_t gain = hash_of("gain");
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures[0], (Gesture{"begin", gain, 0.0}));
    EXPECT_EQ(gestures[1].kind, "set");
    EXPECT_NEAR(gestures[1].value, 139.0 * one_pixel, 1e-6);
    EXPECT_EQ(gestures[2], (Gesture{"end", gain, 0.0}));
    EXPECT_NEAR(session->normalized("gain"), 139.0 * one_pixel, 1e-6);
}

// What a host heard of the editor's gestures, taken together.
struct GestureTally
{
    int begins = 0;
    int ends = 0;
    // Every value lies inside a gesture, every end follows its begin, and no gesture begins
    // inside another.
    bool in_order = true;
};

GestureTally tally(const std::vector<Gesture>& gestures)
{
    GestureTally tally;
    int open = 0;
    for (const Gesture& gesture : gestures)
    {
        if (gesture.kind == "begin")
        {
            ++tally.begins;
            tally.in_order = tally.in_order && open == 0;
            ++open;
        }
        else if (gesture.kind == "end")
        {
            ++tally.ends;
            tally.in_order = tally.in_order && open == 1;
            --open;
        }
        else
        {
            tally.in_order = tally.in_order && open == 1;
        }
    }
    return tally;
}

// The editor goes while the user still holds the button down in a slider drag, in each way a host
// ends it. The host hears the gesture's begin and, wherever it can still hear anything, its end
// once: not once the CLAP instance is destroyed (nothing may call the host after destroy, and no
// flush or process comes any more), nor once a VST3 host took its handler back at terminate. A
// whole drag in the editor opened again is a gesture of its own.
TEST_P(AdapterEditorTest, AnEditorClosedDuringADragEndsTheGestureOnce)
{
    enum class Ending
    {
        Close,
        CloseInsideTheBeginsCall,
        ReleaseInstance,
        TerminateAndReleaseInstance,
    };
    struct Row
    {
        const char* name;
        Ending ending;
        bool end_heard_clap;
        bool end_heard_vst3;
    };
    const Row rows[] = {
        {"the host closes the editor", Ending::Close, true, true},
        {"the host closes the editor inside the call the begin makes",
         Ending::CloseInsideTheBeginsCall, true, true},
        {"the host lets the instance go with the editor open", Ending::ReleaseInstance, false,
         true},
        {"the host terminates the instance, then lets it go with the editor open",
         Ending::TerminateAndReleaseInstance, false, false},
    };
    const bool clap = GetParam() == Standard::Clap;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(name_of(GetParam()) + ", during a drag " +
                                                  row.name);
        auto session = test_plugin(GetParam());
        ASSERT_TRUE(session->open(parent()));
        ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
        if (row.ending == Ending::CloseInsideTheBeginsCall)
        {
            session->close_inside_next_gesture_call();
        }
        // Press in the middle of the gain slider and drag 50 px right, the button held down.
        input().move_pointer(parent(), 320, 65);
        input().press_button(1);
        input().move_pointer(parent(), 370, 65);
        client().sync();
        ASSERT_TRUE(session->pump_until([&] { return session->gesture_calls() > 0; }));
        if (row.ending != Ending::CloseInsideTheBeginsCall)
        {
            // Settling once the editor is closed would wait for frames that never come.
            settle(*session);
        }
        // CLAP: the host flushes what the editor queued so far.
        static_cast<void>(session->gestures());
        const int calls_before = session->gesture_calls();
        switch (row.ending)
        {
        case Ending::Close:
            session->close();
            break;
        case Ending::CloseInsideTheBeginsCall:
            break;
        case Ending::ReleaseInstance:
            session->release_instance(false);
            break;
        case Ending::TerminateAndReleaseInstance:
            session->release_instance(true);
            break;
        }
        const bool end_heard = clap ? row.end_heard_clap : row.end_heard_vst3;
        if (row.ending != Ending::CloseInsideTheBeginsCall)
        {
            EXPECT_EQ(session->gesture_calls() - calls_before, end_heard ? 1 : 0)
                << "the host hears the end alone, and nothing after it let the instance go";
        }
        input().release_button(1);
        client().sync();
        const GestureTally cut_short = tally(session->gestures());
        EXPECT_EQ(cut_short.begins, 1);
        EXPECT_EQ(cut_short.ends, end_heard ? 1 : 0);
        EXPECT_TRUE(cut_short.in_order);
        if (row.ending == Ending::ReleaseInstance ||
            row.ending == Ending::TerminateAndReleaseInstance)
        {
            continue;
        }

        ASSERT_TRUE(session->open(parent()));
        ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
        drag(*session, {320, 65}, {300, 65});
        const GestureTally both = tally(session->gestures());
        EXPECT_EQ(both.begins, 2);
        EXPECT_EQ(both.ends, 2);
        EXPECT_TRUE(both.in_order);
        session->close();
    }
}

TEST_P(AdapterEditorTest, AnEnumSliderSendsValuesOnItsStepGrid)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    // "Mode" (three variants, one region each) is the fourth row.
    drag(*session, {240, 160}, {400, 160});
    const auto gestures = session->gestures();
    ASSERT_GE(gestures.size(), 3u);
    for (const Gesture& gesture : gestures)
    {
        if (gesture.kind == "set")
        {
            const double index = gesture.value * 2.0;
            EXPECT_NEAR(index, std::round(index), 1e-9) << "every value is a variant";
        }
    }
    EXPECT_DOUBLE_EQ(session->normalized("mode"), 1.0);
}

TEST_P(AdapterEditorTest, HostChangesShowInTheEditor)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    const xcb_window_t window = *editor_window();
    // The gain slider's fill, centred at 0.5, is empty to the right of the middle.
    const auto before = client().read_pixels(window, 231, 51, 178, 28);
    for (int i = 0; i < 10; ++i)
    {
        session->set_from_host("gain", 0.55 + 0.04 * i);
    }
    EXPECT_TRUE(session->pump_until(
        [&] { return client().read_pixels(window, 231, 51, 178, 28) != before; }));
    // The fill reaches to 0.91 of the bar: just left of x = 231 + 0.91 * 178 it is filled.
    EXPECT_EQ(client().read_pixels(window, 390, 53, 1, 1).front(), 0xc4c4c4u);
}

TEST_P(AdapterEditorTest, TheResizeHandleZoomsTheEditorWithTheHostsAgreement)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    // From the handle's diagonal to 1.5 times as far from the window's corner.
    drag(*session, {410, 350}, {615, 525});
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{630, 540}; }));
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{630, 540}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{630, 540}));
    EXPECT_NE(state_text(session->save()).find(R"(\"scale_factor\":1.5)"), std::string::npos)
        << state_text(session->save());
}

TEST_P(AdapterEditorTest, ARefusedResizeRollsBack)
{
    auto session = test_plugin(GetParam());
    session->answer_resizes(false);
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    drag(*session, {410, 350}, {615, 525});
    EXPECT_FALSE(session->resize_requests().empty()) << "the host was asked";
    EXPECT_EQ(editor_window_size(), (std::pair{420, 360}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{420, 360}));
    EXPECT_NE(state_text(session->save()).find(R"(\"scale_factor\":1.0)"), std::string::npos);
    // The "Wide" button's setting goes back with the refused size: the editor answers its old
    // size.
    click(*session, {20, 20});
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{640, 360}));
    EXPECT_EQ(editor_window_size(), (std::pair{420, 360}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{420, 360}));
}

TEST_P(AdapterEditorTest, AButtonThatChangesTheSizeAsksTheHost)
{
    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    click(*session, {20, 20});
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{640, 360}; }));
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{640, 360}));
}

// The "Wide" button asks for 640 x 360 from inside the editor's event handling; the host closes
// the editor, or runs its loop (the editor's timers and X events) before it answers.
TEST_P(AdapterEditorTest, AHostThatClosesTheEditorOrRunsItsLoopInsideItsResizeCallback)
{
    struct Row
    {
        const char* name;
        bool closes;
    };
    const Row rows[] = {{"closes the editor", true}, {"runs its loop", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(name_of(GetParam()) + ", a host that " +
                                                  row.name + " inside its resize callback");
        auto session = test_plugin(GetParam());
        ASSERT_TRUE(session->open(parent()));
        host_window_follows(*session);
        ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
        int resize_calls = 0;
        session->inside_resize_callback(
            [&]
            {
                ++resize_calls;
                if (row.closes)
                {
                    session->close();
                    return;
                }
                int passes = 0;
                static_cast<void>(session->pump_until([&] { return ++passes > 4; }));
            });
        // Not click(): a closed editor registers nothing left to pump, so settling would wait.
        input().move_pointer(parent(), 20, 20);
        input().click(1);
        ASSERT_TRUE(session->pump_until([&] { return resize_calls == 1; }));
        if (row.closes)
        {
            ASSERT_TRUE(session->pump_until([&] { return !editor_window(); }));
            // Opened again, the editor has the size its button chose.
            session->inside_resize_callback([] {});
            ASSERT_TRUE(session->open(parent()));
            host_window_follows(*session);
        }
        ASSERT_TRUE(session->pump_until([&] { return host_and_editor_are({640, 360}); }));
        EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{640, 360}));
        EXPECT_TRUE(wait_until_drawn(*session, 600, 100));
        session->close();
    }
}

TEST_P(AdapterEditorTest, AStateLoadedWhileOpenTakesItsScaleWithTheHostsAgreement)
{
    auto zoomed = test_plugin(GetParam());
    ASSERT_TRUE(zoomed->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*zoomed, 100, 100));
    drag(*zoomed, {410, 350}, {615, 525});
    ASSERT_TRUE(zoomed->pump_until([&] { return editor_window_size() == std::pair{630, 540}; }));
    const auto state = zoomed->save();
    zoomed->close();

    auto session = test_plugin(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    ASSERT_TRUE(session->load(state));
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{630, 540}; }));
    settle(*session);
    EXPECT_EQ(session->resize_requests(),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{630, 540}}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{630, 540}));
    session->close();
    // The next opening uses the loaded scale.
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{630, 540}; }));
}

TEST_P(AdapterEditorTest, OpeningAndClosingAHundredTimesLeavesNoWindow)
{
    auto session = test_plugin(GetParam());
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(session->open(parent())) << i;
        ASSERT_TRUE(editor_window()) << i;
        if (i % 10 == 0)
        {
            ASSERT_TRUE(wait_until_drawn(*session, 100, 100)) << i;
        }
        session->close();
        ASSERT_FALSE(editor_window()) << i;
    }
}

TEST_P(AdapterEditorTest, TheParentDestroyedBeforeTheEditorIsClosed)
{
    auto session = test_plugin(GetParam());
    const xcb_window_t doomed = client().create_window(600, 400);
    ASSERT_TRUE(session->open(doomed));
    ASSERT_TRUE(session->pump_until([&] { return client().children(doomed).size() == 1; }));
    client().destroy_window(doomed);
    settle(*session);
    session->close();
    // The editor opens again elsewhere.
    ASSERT_TRUE(session->open(parent()));
    EXPECT_TRUE(wait_until_drawn(*session, 100, 100));
}

TEST_P(AdapterEditorTest, TwoEditorsOpenAtOnce)
{
    auto first = test_plugin(GetParam());
    auto second = test_plugin(GetParam());
    // Beside the first editor, not over it.
    const xcb_window_t other_parent = client().create_window(600, 400, 0x000000, 800, 0);
    ASSERT_TRUE(first->open(parent()));
    ASSERT_TRUE(second->open(other_parent));
    ASSERT_TRUE(wait_until_drawn(*first, 100, 100));
    ASSERT_TRUE(second->pump_until(
        [&]
        {
            const auto children = client().children(other_parent);
            return children.size() == 1 && client().read_pixels(children.front(), 100, 100, 1, 1) ==
                                               std::vector<std::uint32_t>{0xfafafa};
        }));
    drag(*second, {320, 65}, {370, 65}, other_parent);
    EXPECT_EQ(first->gestures().size(), 0u);
    EXPECT_EQ(second->gestures().size(), 3u);
    EXPECT_NEAR(second->normalized("gain"), 139.0 * one_pixel, 1e-6);
}

TEST_P(AdapterEditorTest, WithoutAnXServerTheEditorDoesNotOpen)
{
    auto session = test_plugin(GetParam());
    const std::string display = std::getenv("DISPLAY");
    ::unsetenv("DISPLAY");
    const bool opened = session->open(parent());
    ::setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(opened);
    // Nothing else changed: the editor opens once the server is there.
    EXPECT_TRUE(session->open(parent()));
}

INSTANTIATE_TEST_SUITE_P(BothStandards, AdapterEditorTest, ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

// Two views of one instance, open at once: a VST3 host may open the editor of one instance in
// two windows (CLAP opens one editor per instance).
class TwoViewsTest : public EditorHostTest
{
};

// A change from the host shows in both views, whichever draws its frame first; closing one view
// leaves the other open and following.
TEST_P(TwoViewsTest, BothViewsFollowTheHostAndTheOneLeftOpenGoesOn)
{
    auto session = test_plugin(GetParam());
    const xcb_window_t other_parent = client().create_window(600, 400, 0x000000, 800, 0);
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(session->open_second_view(other_parent));
    // The gain slider's fill (centred at 0.5) at x in the view in `parent_window`.
    const auto filled_at = [&](xcb_window_t parent_window, int x)
    {
        const auto view = editor_window(parent_window);
        return view &&
               client().read_pixels(*view, x, 53, 1, 1) == std::vector<std::uint32_t>{0xc4c4c4};
    };
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100));
    ASSERT_TRUE(wait_until_drawn(*session, 100, 100, other_parent));
    // Just left of x = 231 + 0.91 * 178, and just right of 231 + 0.2 * 178.
    constexpr int right_of_middle = 390;
    constexpr int left_of_middle = 268;
    EXPECT_FALSE(filled_at(parent(), right_of_middle));
    EXPECT_FALSE(filled_at(other_parent, right_of_middle));

    session->set_from_host("gain", 0.91);
    EXPECT_TRUE(session->pump_until(
        [&] {
            return filled_at(parent(), right_of_middle) && filled_at(other_parent, right_of_middle);
        }));

    session->close();
    ASSERT_TRUE(session->pump_until([&] { return !editor_window(parent()); }));
    session->set_from_host("gain", 0.2);
    EXPECT_TRUE(session->pump_until(
        [&] {
            return filled_at(other_parent, left_of_middle) &&
                   !filled_at(other_parent, right_of_middle);
        }));
    session->close_second_view();
    EXPECT_FALSE(editor_window(other_parent));
}

INSTANTIATE_TEST_SUITE_P(Vst3, TwoViewsTest, ::testing::Values(Standard::Vst3),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests

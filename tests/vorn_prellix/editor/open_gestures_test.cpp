#include "vorn_prellix/editor/open_gestures.hpp"

#include "tests/vorn_prellix/support/recording_editor_context.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vorn_prellix::editor::OpenGestures;
using vorn_prellix::editor::ParamGestureEvent;
using Kind = ParamGestureEvent::Kind;

// What the widgets send before the editor closes, and what reaches the host in all, the ends of
// the close included.
TEST(OpenGestures, ClosingEndsEveryGestureUnderWayOnce)
{
    prellix_test::TestParams params;
    const ParamGestureEvent begin_gain{Kind::Begin, params.gain, 0.0f};
    const ParamGestureEvent set_gain{Kind::SetNormalized, params.gain, 0.25f};
    const ParamGestureEvent end_gain{Kind::End, params.gain, 0.0f};
    const ParamGestureEvent begin_mode{Kind::Begin, params.mode, 0.0f};
    const ParamGestureEvent end_mode{Kind::End, params.mode, 0.0f};
    struct Row
    {
        const char* name;
        std::vector<ParamGestureEvent> before_close;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"a drag under way",
         {begin_gain, set_gain},
         {"begin Gain", "set Gain 0.250000", "end Gain"}},
        {"a whole drag",
         {begin_gain, set_gain, end_gain},
         {"begin Gain", "set Gain 0.250000", "end Gain"}},
        {"nothing", {}, {}},
        {"a reset inside a drag, the drag under way",
         {begin_gain, begin_gain, set_gain, end_gain},
         {"begin Gain", "begin Gain", "set Gain 0.250000", "end Gain", "end Gain"}},
        {"two parameters under way: the last begun ends first",
         {begin_gain, begin_mode},
         {"begin Gain", "begin Mode", "end Mode", "end Gain"}},
        {"one of two ended",
         {begin_gain, begin_mode, end_gain},
         {"begin Gain", "begin Mode", "end Gain", "end Mode"}},
        {"an end without a begin passes as before and is not ended again",
         {end_mode, begin_gain},
         {"end Mode", "begin Gain", "end Gain"}},
        {"refreshes are no gestures", {{Kind::ValuesChanged, {}, 0.0f}}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<prellix_test::RecordingEditorContext>();
        OpenGestures gestures(host);
        for (const ParamGestureEvent& event : row.before_close)
        {
            gestures.forward(event);
        }
        gestures.close();
        gestures.close();
        // After the close nothing passes: a release that comes late, the rest of a press.
        gestures.forward(set_gain);
        gestures.forward(end_gain);
        gestures.forward(begin_mode);
        EXPECT_EQ(host->calls, row.heard);
    }
}

// The host closes the editor from inside a call a gesture makes (its user closed the window
// meanwhile): the gesture is ended once, and the rest of what the widgets sent goes nowhere.
TEST(OpenGestures, AHostThatClosesTheEditorInsideAGesturesCall)
{
    prellix_test::TestParams params;
    struct Row
    {
        const char* name;
        // The call (0-based, of those sent) inside which the host closes.
        std::size_t closes_inside;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"inside the begin", 0, {"begin Gain", "end Gain"}},
        {"inside a value", 1, {"begin Gain", "set Gain 0.250000", "end Gain"}},
        {"inside the end", 2, {"begin Gain", "set Gain 0.250000", "end Gain"}},
    };
    const ParamGestureEvent sent[] = {{Kind::Begin, params.gain, 0.0f},
                                      {Kind::SetNormalized, params.gain, 0.25f},
                                      {Kind::End, params.gain, 0.0f},
                                      {Kind::Begin, params.gain, 0.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<prellix_test::RecordingEditorContext>();
        auto gestures = std::make_shared<OpenGestures>(host);
        for (std::size_t i = 0; i < std::size(sent); ++i)
        {
            if (i == row.closes_inside)
            {
                host->inside_next_gesture = [&gestures] { gestures->close(); };
            }
            gestures->forward(sent[i]);
        }
        EXPECT_EQ(host->calls, row.heard);
    }
}

} // namespace

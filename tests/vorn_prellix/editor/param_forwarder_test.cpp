/*
 * Checks that parameter gesture events sent up from a widget nested in a row reach the recording
 * host as begin, set and end calls in the order they were emitted. Each event also keeps
 * travelling up to a counting model on the root, so the forwarder consumes none of them.
 * ValuesChanged carries no parameter and makes no host call. A resize request and a mouse move are
 * sent alongside to show which events the root still sees.
 */
#include "vorn_prellix/editor/param_forwarder.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn_prellix::editor::ParamGestureEvent;
using Kind = ParamGestureEvent::Kind;

// Counts what reaches the root after the forwarder.
class Counter final : public vorn::ui::Model
{
public:
    // The referenced int must outlive the model; here it is a local of the test body, which lasts
    // until the test ends.
    explicit Counter(int& count) : count_(count) {}
    void event(vorn::ui::Context&, vorn::ui::Event&) override { ++count_; }

private:
    int& count_;
};

TEST(ParamForwarder, HandsGesturesToTheHostInTheirOrderAndConsumesNothing)
{
    prellix_test::TestParams params;
    prellix_test::HeadlessEditor editor;
    vorn::ui::View* widget = nullptr;
    editor.open(
        [&](vorn::ui::Context& context)
        {
            vorn::ui::View& row = context.add<vorn::ui::View>("view");
            context.within(row, [&] { widget = &context.add<vorn::ui::View>("view"); });
        });
    int reached_after = 0;
    editor.context->add_model(editor.context->root(), std::make_unique<Counter>(reached_after));

    // Gain and Mode gestures overlap on purpose, so the test can show that the order is kept
    // across parameters.
    const ParamGestureEvent events[] = {
        {Kind::Begin, params.gain, 0.0f}, {Kind::SetNormalized, params.gain, 0.25f},
        {Kind::Begin, params.mode, 0.0f}, {Kind::SetNormalized, params.gain, 0.5f},
        {Kind::ValuesChanged, {}, 0.0f},  {Kind::SetNormalized, params.mode, 1.0f},
        {Kind::End, params.mode, 0.0f},   {Kind::End, params.gain, 0.0f},
    };
    for (const ParamGestureEvent& event : events)
    {
        editor.context->emit_up(*widget, event);
    }
    editor.context->emit_up(*widget, vorn_prellix::editor::ResizeRequest{});
    editor.context->emit(
        vorn::ui::Event(vorn::ui::WindowEvent{vorn::ui::MouseMove{}}, 0, widget->id()));
    // Results are checked only after this call, which handles everything emitted above.
    editor.context->process_events();

    // The host records values with six decimals, so 0.25f is recorded as "0.250000".
    EXPECT_EQ(editor.host->calls,
              (std::vector<std::string>{"begin Gain", "set Gain 0.250000", "begin Mode",
                                        "set Gain 0.500000", "set Mode 1.000000", "end Mode",
                                        "end Gain"}));
    // Everything but the resize request, which the size watcher consumes.
    EXPECT_EQ(reached_after, 9);
}

} // namespace

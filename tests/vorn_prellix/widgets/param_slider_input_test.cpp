/*
 * Drives a parameter slider with presses, drags, wheel lines, scrolls and typed values, and checks
 * the gesture calls the editor sends the host. Each case builds a SliderInput from a Setup: fresh
 * test parameters, the chosen parameter set to a starting unit value, a headless editor whose
 * recording context applies values or not, and a slider with the chosen look. run performs a
 * case's actions and compares the recorded calls, written as begin, set with the unit value from
 * std::to_string, and end. Further tests check the text field, the drag states, region picking and
 * that each value sent lies on its parameter's grid.
 */
#include "vorn_prellix/widgets/param_slider.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "tests/vorn_prellix/support/tree_search.hpp"
#include "vorn_ui/views/text_field.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using prellix_test::HeadlessEditor;
using prellix_test::TestParams;
using vorn::params::ParameterRef;
using vorn::ui::Key;
using vorn::ui::Modifiers;
using vorn::ui::MouseButton;
using vorn_prellix::widgets::ParamSlider;
using vorn_prellix::widgets::SliderLook;

using Calls = std::vector<std::string>;

// The sheets make the slider 180 x 30 with a 1 px border at the window's top-left corner: x = 1
// is unit value 0, x = 179 unit value 1, 178 px apart.
constexpr float y = 15.0f;
// Shift makes a drag or scroll fine, Control and a right press reset, and Alt opens the text
// field, as the cases below show.
constexpr Modifiers shift{.shift = true};
constexpr Modifiers control{.control = true};
constexpr Modifiers alt{.alt = true};

// The x of unit value t on the slider.
constexpr float at(float t)
{
    // For example at(0.75) = 1 + 133.5 = 134.5 and at(0.5) = 90.
    return 1.0f + 178.0f * t;
}

// The parameter is chosen by a function, so each SliderInput takes it from its own TestParams.
struct Setup
{
    std::function<ParameterRef(TestParams&)> parameter;
    SliderLook look = SliderLook::CentreFill;
    float unit = 0.0f;
    // Whether the host applies each value at once (as a host that is not processing does).
    bool host_applies = true;
};

class SliderInput
{
public:
    // parameter is initialised from params, which is declared before it, so params exists when
    // setup.parameter runs; reordering the members would break this.
    explicit SliderInput(const Setup& setup) : parameter(setup.parameter(params))
    {
        // The starting value is set before the slider is built and before anything is recorded, so
        // the call list starts empty.
        static_cast<void>(parameter.set_unit(setup.unit));
        editor.host->apply_values = setup.host_applies;
        editor.open(
            [&](vorn::ui::Context& context)
            {
                slider = &ParamSlider::create(context, parameter);
                ParamSlider::set_look(*slider, setup.look, true);
            });
    }

    // Finds the text field by its element name; it exists only while typing, so nullptr means the
    // field is closed.
    [[nodiscard]] vorn::ui::TextField* field() const
    {
        const auto found = prellix_test::elements(*slider, "textbox");
        return found.empty() ? nullptr : static_cast<vorn::ui::TextField*>(found.front());
    }

    TestParams params;
    ParameterRef parameter;
    HeadlessEditor editor;
    ParamSlider* slider = nullptr;
};

ParameterRef gain(TestParams& p)
{
    return p.gain;
}
ParameterRef voices(TestParams& p)
{
    return p.voices;
}
ParameterRef enabled(TestParams& p)
{
    return p.enabled;
}
ParameterRef mode(TestParams& p)
{
    return p.mode;
}
ParameterRef time_ms(TestParams& p)
{
    return p.time;
}

struct GestureCase
{
    const char* name;
    Setup setup;
    std::function<void(SliderInput&)> act;
    Calls expected;
};

// Each case gets its own SliderInput, so values and calls never carry between cases.
void run(const GestureCase& c)
{
    SCOPED_TRACE(c.name);
    SliderInput input(c.setup);
    c.act(input);
    EXPECT_EQ(input.editor.host->calls, c.expected);
}

// Gain runs 0..1 with default 0.5, so its unit values equal its plain values; Voices' default of 3
// in 0..10 is unit 0.3.
TEST(ParamSliderInput, MouseGestures)
{
    const GestureCase cases[] = {
        {"a press jumps to the cursor, the release ends",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             // The press sets the value under the cursor, 0.75, at once; the release adds only the
             // end.
             s.editor.press(at(0.75f), y);
             s.editor.release(at(0.75f), y);
         },
         {"begin Gain", "set Gain 0.750000", "end Gain"}},
        {"a coarse drag follows the cursor and sends each new value once",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.25f), y);
             // A vertical move keeps x, so the value stays 0.25 and nothing is sent: each value
             // goes out once.
             s.editor.move(at(0.25f), y + 5.0f);
             s.editor.move(at(0.75f), y);
             // Beyond the slider the value stays at the end.
             s.editor.move(400.0f, 100.0f);
             // This second move beyond the end yields 1 again, so nothing more is sent.
             s.editor.move(500.0f, 100.0f);
             s.editor.release(500.0f, 100.0f);
         },
         {"begin Gain", "set Gain 0.250000", "set Gain 0.750000", "set Gain 1.000000", "end Gain"}},
        {"a fine drag from x = 100 at 0.5 to x = 150 moves a tenth: 0.5 + 5/178",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             // A Shift press does not jump to the cursor: the value stays 0.5, and the 50 px move
             // adds 50 / 178 / 10 = 0.02809.
             s.editor.press(100.0f, y, MouseButton::Left, shift);
             s.editor.move(150.0f, y, shift);
             s.editor.release(150.0f, y, MouseButton::Left, shift);
         },
         {"begin Gain", "set Gain 0.528090", "end Gain"}},
        {"a move with Shift turns a coarse drag fine from where the value stands",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.25f), y);
             // The first Shift move anchors the fine drag at the cursor, keeping 0.25 and sending
             // nothing; the next, 89 px further on, adds 89 / 178 / 10 = 0.05.
             s.editor.move(at(0.25f) + 89.0f, y, shift);
             s.editor.move(at(0.25f) + 178.0f, y, shift);
             s.editor.release(at(0.25f) + 178.0f, y, MouseButton::Left, shift);
         },
         {"begin Gain", "set Gain 0.250000", "set Gain 0.300000", "end Gain"}},
        {"releasing Shift during a fine drag on a step fill sets the region under the cursor",
         {mode, SliderLook::StepFill, 0.0f},
         [](SliderInput& s)
         {
             s.editor.press(20.0f, y, MouseButton::Left, shift);
             s.editor.move(160.0f, y, shift);
             // Releasing Shift ends fine mode, and on a step fill the value jumps to the region
             // under x = 160, t = 159 / 178 = 0.89, the last of three, unit 1; the fine move
             // before it added only 140 / 1780 = 0.079, too little to leave the first variant, so
             // nothing was sent.
             s.editor.context->handle_input(vorn::ui::KeyInput{
                 .pressed = false, .key = Key::Shift, .text = {}, .modifiers = {}});
             s.editor.release(160.0f, y);
         },
         {"begin Mode", "set Mode 1.000000", "end Mode"}},
        {"a Control press resets: at the default only Begin and End",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             // A reset when the value already is the default sends no set, only the gesture's
             // begin and end.
             s.editor.press(at(0.9f), y, MouseButton::Left, control);
             s.editor.release(at(0.9f), y, MouseButton::Left, control);
         },
         {"begin Gain", "end Gain"}},
        {"a Control press resets to the default",
         {gain, SliderLook::CentreFill, 0.9f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.1f), y, MouseButton::Left, control);
             // After a reset, a move with Control held does not drag: only the reset's 0.5 is
             // sent.
             s.editor.move(at(0.2f), y, control);
             s.editor.release(at(0.2f), y, MouseButton::Left, control);
         },
         {"begin Gain", "set Gain 0.500000", "end Gain"}},
        {"a right press resets",
         {voices, SliderLook::LeftFill, 0.8f},
         [](SliderInput& s)
         {
             // The right press resets Voices to its default of 3, unit 0.3, wherever it lands.
             s.editor.press(at(0.1f), y, MouseButton::Right);
             s.editor.release(at(0.1f), y, MouseButton::Right);
         },
         {"begin Voices", "set Voices 0.300000", "end Voices"}},
        {"a double click: a drag, then a reset; its release sends nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             // click_at_time presses and releases; 300 apart in its time, the second click counts
             // as a double click.
             s.editor.click_at_time(at(0.75f), y, 5000);
             s.editor.click_at_time(at(0.75f), y, 5300);
         },
         {"begin Gain", "set Gain 0.750000", "end Gain", "begin Gain", "set Gain 0.500000",
          "end Gain"}},
        {"a triple click drags again",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.click_at_time(at(0.75f), y, 5000);
             s.editor.click_at_time(at(0.75f), y, 5300);
             // A third click 300 later starts a drag again rather than another reset.
             s.editor.click_at_time(at(0.75f), y, 5600);
         },
         {"begin Gain", "set Gain 0.750000", "end Gain", "begin Gain", "set Gain 0.500000",
          "end Gain", "begin Gain", "set Gain 0.750000", "end Gain"}},
        {"a right double click resets twice",
         {gain, SliderLook::CentreFill, 0.9f},
         [](SliderInput& s)
         {
             s.editor.click_at_time(at(0.2f), y, 5000, MouseButton::Right);
             // The second reset finds the default already set, so it sends only begin and end.
             s.editor.click_at_time(at(0.2f), y, 5300, MouseButton::Right);
         },
         {"begin Gain", "set Gain 0.500000", "end Gain", "begin Gain", "end Gain"}},
        {"the middle button does nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             // The move between sends nothing either: a middle press starts no drag.
             s.editor.press(at(0.9f), y, MouseButton::Middle);
             s.editor.move(at(0.1f), y);
             s.editor.release(at(0.1f), y, MouseButton::Middle);
         },
         {}},
        {"a release without a press does nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s) { s.editor.release(at(0.9f), y); },
         {}},
        {"a move without a drag does nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s) { s.editor.move(at(0.9f), y); },
         {}},
        {"a bool's left region at x = 89 is off (already)",
         {enabled, SliderLook::StepLabels, 0.0f},
         [](SliderInput& s)
         {
             // x = 89 is t = 88 / 178, just under 0.5, so the left region, off, which the bool
             // already holds.
             s.editor.press(89.0f, y);
             s.editor.release(89.0f, y);
         },
         {"begin Enabled", "end Enabled"}},
        {"a bool's right region from x = 90 is on",
         {enabled, SliderLook::StepLabels, 0.0f},
         [](SliderInput& s)
         {
             // x = 90 is t = 89 / 178 = 0.5 exactly, the first point of the right region.
             s.editor.press(90.0f, y);
             s.editor.release(90.0f, y);
         },
         {"begin Enabled", "set Enabled 1.000000", "end Enabled"}},
        {"a bool's right edge is on, not beyond",
         {enabled, SliderLook::StepLabels, 0.0f},
         [](SliderInput& s)
         {
             // x = 179 is t = 1, the content's last pixel, still inside the right region.
             s.editor.press(179.0f, y);
             s.editor.release(179.0f, y);
         },
         {"begin Enabled", "set Enabled 1.000000", "end Enabled"}},
        {"a bool on a continuous look snaps to off or on",
         {enabled, SliderLook::LeftFill, 0.0f},
         [](SliderInput& s)
         {
             // At 0.3 the bool rounds to off, already set; at 0.7 it rounds to on.
             s.editor.press(at(0.3f), y);
             s.editor.move(at(0.7f), y);
             s.editor.release(at(0.7f), y);
         },
         {"begin Enabled", "set Enabled 1.000000", "end Enabled"}},
        {"a scroll during a drag joins the drag's gesture",
         {voices, SliderLook::LeftFill, 0.3f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.5f), y);
             // One wheel line adds a Voices step of 0.1 to the dragged 0.5 inside the drag's
             // gesture, with no begin or end of its own.
             s.editor.wheel(at(0.5f), y, 1);
             s.editor.release(at(0.5f), y);
         },
         {"begin Voices", "set Voices 0.500000", "set Voices 0.600000", "end Voices"}},
        {"a reset during a drag sends its own gesture inside the drag's",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.75f), y);
             // The right press resets inside the running drag, nesting the reset's begin and end
             // within the drag's own.
             s.editor.press(at(0.75f), y, MouseButton::Right);
             s.editor.release(at(0.75f), y, MouseButton::Right);
             s.editor.release(at(0.75f), y);
         },
         {"begin Gain", "set Gain 0.750000", "begin Gain", "set Gain 0.500000", "end Gain",
          "end Gain"}},
    };
    for (const GestureCase& c : cases)
    {
        run(c);
    }
}

// scroll adds lines to the slider's accumulator and sends one step per whole line, keeping the
// remainder for the next scroll. A step is 0.02 of Gain's unit range and one value, 0.1, of
// Voices; with Shift a wheel line moves Gain by 0.005, and at Voices' top end a step has nowhere
// to go, so only begin and end are sent.
TEST(ParamSliderInput, Scrolling)
{
    const GestureCase cases[] = {
        {"three scrolls of +0.4: the third steps once and leaves 0.2",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.scroll(*s.slider, 0.4f);
             s.editor.scroll(*s.slider, 0.4f);
             EXPECT_TRUE(s.editor.host->calls.empty());
             // 0.4 + 0.4 + 0.4 = 1.2: one step, 0.5 to 0.52, with 0.2 left over.
             s.editor.scroll(*s.slider, 0.4f);
             EXPECT_NEAR(s.slider->scroll_accumulator(), 0.2f, 1e-6f);
         },
         {"begin Gain", "set Gain 0.520000", "end Gain"}},
        {"+2.5 lines on an int at 3 steps to 4 and 5, leaving 0.5",
         {voices, SliderLook::LeftFill, 0.3f, false},
         [](SliderInput& s)
         {
             // 2.5 lines make two steps, 3 to 4 and 4 to 5, with 0.5 left; the host applies no
             // values here, yet the second step starts from 4, so steps within one scroll build on
             // the value just sent.
             s.editor.scroll(*s.slider, 2.5f);
             EXPECT_EQ(s.slider->scroll_accumulator(), 0.5f);
         },
         {"begin Voices", "set Voices 0.400000", "set Voices 0.500000", "end Voices"}},
        {"-1.5 lines step down once, then the next -0.5 once more",
         {voices, SliderLook::LeftFill, 0.3f},
         [](SliderInput& s)
         {
             // -1.5 steps down once and leaves -0.5; the next -0.5 brings the sum to -1, one more
             // step down in a gesture of its own.
             s.editor.scroll(*s.slider, -1.5f);
             s.editor.scroll(*s.slider, -0.5f);
         },
         {"begin Voices", "set Voices 0.200000", "end Voices", "begin Voices",
          "set Voices 0.100000", "end Voices"}},
        {"wheel lines up and down at the cursor",
         {voices, SliderLook::LeftFill, 0.3f},
         [](SliderInput& s)
         {
             // Each wheel line is its own gesture, one step up and then one down.
             s.editor.wheel(at(0.5f), y, 1);
             s.editor.wheel(at(0.5f), y, -1);
         },
         {"begin Voices", "set Voices 0.400000", "end Voices", "begin Voices",
          "set Voices 0.300000", "end Voices"}},
        {"Shift scrolls finer",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s) { s.editor.wheel(at(0.5f), y, 1, shift); },
         {"begin Gain", "set Gain 0.505000", "end Gain"}},
        {"a step at the end of the range sends Begin and End only",
         {voices, SliderLook::LeftFill, 1.0f},
         [](SliderInput& s) { s.editor.wheel(at(0.5f), y, 1); },
         {"begin Voices", "end Voices"}},
    };
    for (const GestureCase& c : cases)
    {
        run(c);
    }
}

// An Alt press opens a text field over the slider; Enter sends the parsed value as one gesture,
// while Escape, an unparsable text or a press outside send nothing.
TEST(ParamSliderInput, TypingAValue)
{
    const GestureCase cases[] = {
        {"Alt opens the field and sends nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.release(at(0.9f), y, MouseButton::Left, alt);
         },
         {}},
        {"Enter with a parsable text sends it on the step grid",
         {time_ms, SliderLook::LeftFill, 0.2f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.release(at(0.9f), y, MouseButton::Left, alt);
             // 3.1 ms is put on Time's 0.25 ms grid: 3.0 is nearer than 3.25, and 3.0 of 0..10 is
             // unit 0.3.
             s.editor.type("3.1 ms");
             s.editor.key(Key::Enter);
         },
         {"begin Time", "set Time 0.300000", "end Time"}},
        {"Enter with the shown text unchanged sends Begin and End",
         {time_ms, SliderLook::LeftFill, 0.2f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             // The field opens with the shown text, 2.0 ms, which parses back to the current
             // value, so no set is sent.
             s.editor.key(Key::Enter);
         },
         {"begin Time", "end Time"}},
        {"Enter with an unparsable text sends nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             // The opened text is all selected, so typing replaces it and the field holds only
             // loud.
             s.editor.type("loud");
             s.editor.key(Key::Enter);
         },
         {}},
        {"Escape sends nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.type("0.25");
             s.editor.key(Key::Escape);
         },
         {}},
        {"a press on the field while typing only places the caret",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.release(at(0.9f), y, MouseButton::Left, alt);
             // This press lands on the open field, which holds the pointer capture, so it and the
             // following drag only move the caret and start no slider drag.
             s.editor.press(at(0.1f), y);
             s.editor.move(at(0.5f), y);
             s.editor.release(at(0.5f), y);
         },
         {}},
        {"a press outside the slider while typing closes the field and sends nothing",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.type("0.25");
             // (190, 50) lies outside the 180 x 30 slider.
             s.editor.press(190.0f, 50.0f);
             s.editor.release(190.0f, 50.0f);
         },
         {}},
        {"an enum takes a variant's name",
         {mode, SliderLook::StepFill, 0.0f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             // Hot is Mode's third variant, unit 1.
             s.editor.type("Hot");
             s.editor.key(Key::Enter);
         },
         {"begin Mode", "set Mode 1.000000", "end Mode"}},
        {"after an entry the slider drags again",
         {gain, SliderLook::CentreFill, 0.5f},
         [](SliderInput& s)
         {
             s.editor.press(at(0.9f), y, MouseButton::Left, alt);
             s.editor.key(Key::Escape);
             // Once Escape has closed the field, a plain press drags and sets 0.25 as usual.
             s.editor.press(at(0.25f), y);
             s.editor.release(at(0.25f), y);
         },
         {"begin Gain", "set Gain 0.250000", "end Gain"}},
    };
    for (const GestureCase& c : cases)
    {
        run(c);
    }
}

// For both closing keys: while open, the slider is Active but not dragging, and the field shows
// 2.0 ms fully selected and holds focus and capture; after closing, the field is gone and nothing
// is captured.
TEST(ParamSliderInput, TheFieldShowsTheValueSelectedAndClosesOnEnterOrEscape)
{
    for (const Key close : {Key::Enter, Key::Escape})
    {
        SliderInput s({time_ms, SliderLook::LeftFill, 0.2f});
        s.editor.press(at(0.9f), y, MouseButton::Left, alt);
        EXPECT_TRUE(s.slider->text_input_active());
        EXPECT_TRUE(s.slider->has_state(vorn::ui::PseudoState::Active));
        EXPECT_FALSE(s.slider->drag_in_progress());
        vorn::ui::TextField* field = s.field();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->has_class("value-entry"));
        EXPECT_TRUE(field->has_class("align_center"));
        EXPECT_TRUE(field->editing());
        EXPECT_EQ(field->edit().text(), "2.0 ms");
        EXPECT_EQ(field->edit().selection_begin(), 0u);
        EXPECT_EQ(field->edit().selection_end(), field->edit().text().size());
        EXPECT_EQ(s.editor.context->focused(), field->id());
        EXPECT_EQ(s.editor.context->captured(), field->id());

        s.editor.key(close);
        EXPECT_FALSE(s.slider->text_input_active());
        EXPECT_FALSE(s.slider->has_state(vorn::ui::PseudoState::Active));
        EXPECT_EQ(s.field(), nullptr);
        EXPECT_EQ(s.editor.context->captured(), 0u);
    }
}

TEST(ParamSliderInput, StatesFollowTheGesture)
{
    struct Step
    {
        const char* name;
        std::function<void(SliderInput&)> act;
        bool dragging;
        bool fine;
        bool active;
    };
    // One slider serves all steps in order, so each step's states follow from those before it.
    SliderInput s({gain, SliderLook::CentreFill, 0.5f});
    const Step steps[] = {
        {"press", [](SliderInput& i) { i.editor.press(at(0.5f), y); }, true, false, true},
        {"move with Shift", [](SliderInput& i) { i.editor.move(at(0.6f), y, shift); }, true, true,
         true},
        {"move without Shift", [](SliderInput& i) { i.editor.move(at(0.6f), y); }, true, false,
         true},
        {"release", [](SliderInput& i) { i.editor.release(at(0.6f), y); }, false, false, false},
        {"press with Shift",
         [](SliderInput& i) { i.editor.press(at(0.5f), y, MouseButton::Left, shift); }, true, true,
         true},
        {"release with Shift",
         [](SliderInput& i) { i.editor.release(at(0.5f), y, MouseButton::Left, shift); }, false,
         false, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.act(s);
        EXPECT_EQ(s.slider->drag_in_progress(), step.dragging);
        EXPECT_EQ(s.slider->fine_dragging(), step.fine);
        EXPECT_EQ(s.slider->has_state(vorn::ui::PseudoState::Active), step.active);
        // The slider holds the pointer capture exactly while a drag runs, coarse or fine.
        EXPECT_EQ(s.editor.context->captured(), step.dragging ? s.slider->id() : 0u);
    }
}

// On a StepFill the index is 3t - 0.5 rounded and clamped to 0..2, and each index is sent as its
// unit value 0, 0.5 or 1; a bool has two regions split at 0.5.
TEST(ParamSliderInput, SetFromPositionPicksTheRegionOfEqualRegions)
{
    struct Case
    {
        std::function<ParameterRef(TestParams&)> parameter;
        float t;
        // The unit value sent; none when it equals the current value (index 0).
        const char* expected;
    };
    const Case cases[] = {
        {mode, 0.34f, "set Mode 0.500000"}, // 3 x 0.34 - 0.5 = 0.52
        {mode, 0.66f, "set Mode 0.500000"}, // 1.48
        {mode, 0.67f, "set Mode 1.000000"}, // 1.51
        {mode, 0.33f, nullptr},             // 0.49
        {mode, 1.0f, "set Mode 1.000000"},  // 2.5 rounds to 3, clamped to index 2
        {enabled, 88.0f / 178.0f, nullptr}, // x = 89
        {enabled, 0.5f, "set Enabled 1.000000"},
        {enabled, 1.0f, "set Enabled 1.000000"},
    };
    for (const Case& c : cases)
    {
        SliderInput s({c.parameter, SliderLook::StepFill, 0.0f});
        // Called directly with t rather than through a press; the call list is read only after
        // process_events has run.
        s.slider->set_from_position(*s.editor.context, c.t);
        s.editor.context->process_events();
        // No begin or end is expected: set_from_position sends only the set, or nothing when the
        // index is unchanged.
        const Calls expected = c.expected != nullptr ? Calls{c.expected} : Calls{};
        EXPECT_EQ(s.editor.host->calls, expected) << c.t;
    }
}

// A bool's grid is off and on; every other kind's unit values are those its plain values map to.
bool on_grid(const ParameterRef& parameter, float unit)
{
    // A bool is checked apart because its grid is only the two ends.
    if (parameter.as_bool() != nullptr)
    {
        return unit == 0.0f || unit == 1.0f;
    }
    // For example Time's unit 0.3 is 3.0 ms, which maps back to 0.3.
    return parameter.plain_to_unit(parameter.unit_to_plain(unit)) == unit;
}

// Sweeps of drags, fine drags, scrolls and typed values over every kind and look: whatever the
// host receives is a unit value in 0..1 that its parameter maps to itself.
TEST(ParamSliderInput, EveryValueTheHostReceivesLiesOnTheStepGrid)
{
    // Every kind is swept under every look, twenty sliders in all.
    const std::function<ParameterRef(TestParams&)> kinds[] = {gain, voices, enabled, mode, time_ms};
    const SliderLook looks[] = {SliderLook::CentreFill, SliderLook::LeftFill, SliderLook::StepFill,
                                SliderLook::StepLabels};
    for (const auto& kind : kinds)
    {
        for (const SliderLook look : looks)
        {
            // With host_applies false the parameter stays at 0.5 throughout, so it cannot round
            // the values the slider sends.
            SliderInput s({kind, look, 0.5f, false});
            // x = 0 lies left of the content, which starts at 1, and the moves run from -20 to
            // past the right edge at 200.
            s.editor.press(0.0f, y);
            for (float x = -20.0f; x <= 200.0f; x += 3.7f)
            {
                s.editor.move(x, y);
            }
            // The Shift moves then sweep in fine steps of 37 px far past the slider, up to 1500.
            s.editor.move(0.0f, y, shift);
            for (float x = 0.0f; x <= 1500.0f; x += 37.0f)
            {
                s.editor.move(x, y, shift);
            }
            s.editor.release(1500.0f, y);
            // A scroll of 3.3 lines and two fine wheel lines down add steps on top.
            s.editor.scroll(*s.slider, 3.3f);
            s.editor.wheel(at(0.5f), y, -2, shift);
            for (const char* text : {"0.3", "1e9", "-7", "On", "Warm", "4"})
            {
                s.editor.press(at(0.5f), y, MouseButton::Left, alt);
                // Control+A selects the whole field before each text; the texts include
                // out-of-range numbers (1e9, -7) and names from other kinds (On, Warm), and
                // whatever is sent for them must still lie in 0..1 on the grid.
                s.editor.key(Key::A, {}, control);
                s.editor.type(text);
                s.editor.key(Key::Enter);
            }
            // An empty list fails rather than passing, since the sweep must send at least one
            // value for each kind and look.
            ASSERT_FALSE(s.editor.host->values.empty());
            for (const float unit : s.editor.host->values)
            {
                EXPECT_GE(unit, 0.0f) << s.parameter.name();
                EXPECT_LE(unit, 1.0f) << s.parameter.name();
                EXPECT_TRUE(on_grid(s.parameter, unit))
                    << s.parameter.name() << " " << static_cast<int>(look) << " " << unit;
            }
        }
    }
}

} // namespace

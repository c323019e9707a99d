/*
 * Implements the parameter slider, whose content is rebuilt through nested bindings: an outer one
 * on the look (style and equal regions) and, inside it, one on whether text entry is active, which
 * chooses between the bar and a text field. The bar stacks a fill span, a modulation span and
 * value labels, each read from the parameter through lenses. Presses, drags, wheel steps and Shift
 * releases become gestures through ParamControl, and text entry results come back as SliderEvents
 * bubbling up to the slider. Drag state, the fine-drag anchor, the scroll remainder and the typing
 * flag persist on the slider between events.
 */
#include "vorn_prellix/widgets/param_slider.hpp"

#include "vorn_prellix/widgets/position_mapping.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/views/label.hpp"
#include "vorn_ui/views/stack.hpp"
#include "vorn_ui/views/text_field.hpp"

#include <cmath>

namespace vorn_prellix::widgets
{
namespace
{

using vorn::ui::Context;
using vorn::ui::Lens;
using vorn::ui::StyleProperties;
using vorn::ui::Units;
using vorn::ui::View;

// In a Shift drag the mapped position moves a tenth as far as the cursor. With a scale factor s,
// 50 units of cursor travel move it 5 × s.
constexpr float fine_drag_speed = 0.1f;

// A view that fills its parent and lets the mouse through to the slider.
void fill_and_let_through(View& view)
{
    view.set_hoverable(false);
    view.edit_style(
        [](StyleProperties& style)
        {
            style.width = Units::stretch(1.0f);
            style.height = Units::stretch(1.0f);
        });
}

// A label filling its parent with its text centred, letting the mouse through.
vorn::ui::Label& value_label(Context& context, std::string text, const char* count_class)
{
    auto& label = context.add<vorn::ui::Label>(std::move(text));
    label.add_class("value");
    label.add_class(count_class);
    fill_and_let_through(label);
    label.edit_style([](StyleProperties& style) { style.child_space(Units::stretch(1.0f)); });
    return label;
}

void place_span(View& view, float start, float width)
{
    view.edit_style(
        [&](StyleProperties& style)
        {
            style.left = Units::percent(start * 100.0f);
            style.width = Units::percent(width * 100.0f);
        });
}

bool is_step_look(SliderLook look)
{
    return look == SliderLook::StepFill || look == SliderLook::StepLabels;
}

} // namespace

ParamSlider::ParamSlider(vorn::params::ParameterRef parameter)
    : View("param-slider"), control_(parameter)
{
}

ParamSlider& ParamSlider::create(Context& context, vorn::params::ParameterRef parameter)
{
    auto& slider = context.add<ParamSlider>(parameter);
    // Built within the slider, so everything the bindings add becomes the slider's children.
    context.within(slider, [&] { slider.build_content(context); });
    return slider;
}

View& ParamSlider::set_look(View& view, SliderLook look, bool equal_regions)
{
    // Only a ParamSlider takes the look; any other view is returned unchanged. The fields set here
    // are what the outer binding's lens reads.
    if (auto* slider = dynamic_cast<ParamSlider*>(&view))
    {
        slider->style_ = look;
        slider->equal_regions_ = equal_regions;
    }
    return view;
}

void ParamSlider::build_content(Context& context)
{
    // The look and the typing flag are separate binding keys. A typing change therefore rebuilds
    // only the inner content, under the look already in force.
    context.binding<LookKey>(
        Lens<LookKey>{"ParamSlider:style",
                      [this] {
                          return LookKey{style_, equal_regions_};
                      }},
        [this](Context& inner, const LookKey& look)
        {
            inner.binding<bool>(
                Lens<bool>{"ParamSlider:text_input_active", [this] { return text_input_active_; }},
                [this, look](Context& content, const bool& typing)
                {
                    if (typing)
                    {
                        build_value_entry(content);
                    }
                    else
                    {
                        build_bar(content, look);
                    }
                });
        });
}

void ParamSlider::build_bar(Context& context, LookKey look)
{
    // The parameter is copied into the lens lambdas below, which capture it by value rather than
    // through this.
    const vorn::params::ParameterRef parameter = control_.parameter();
    View& stack = vorn::ui::zstack(
        context,
        [&]
        {
            auto& fill = context.add<View>("view");
            fill.add_class("fill");
            fill_and_let_through(fill);
            // The fill span comes from the look, the equal-regions choice and the unmodulated unit
            // value.
            context.bind<FillSpan>(
                fill,
                Lens<FillSpan>{"ParamSlider:fill",
                               [parameter, look] {
                                   return fill_span(look.look, look.equal_regions, parameter,
                                                    parameter.raw_unit_value());
                               }},
                [](View& view, const FillSpan& span) { place_span(view, span.start, span.width); });

            auto& modulation = context.add<View>("view");
            modulation.add_class("fill");
            modulation.add_class("fill--modulation");
            fill_and_let_through(modulation);
            // The modulation span's width is signed, and a negative width means the modulation
            // lowers the value. A start of 0.6 with a width of -0.2 is placed at left 40% with
            // width 20%.
            context.bind<FillSpan>(
                modulation,
                Lens<FillSpan>{"ParamSlider:modulation",
                               [parameter, look] { return modulation_span(look.look, parameter); }},
                [](View& view, const FillSpan& span)
                {
                    // A width that is not a number counts as not 0.
                    const bool shown = !(span.width == 0.0f);
                    view.edit_style(
                        [shown](StyleProperties& style) {
                            style.display =
                                shown ? vorn::ui::Display::Shown : vorn::ui::Display::None;
                        });
                    // Drawn leftwards from the unmodulated value when the modulation lowers it.
                    place_span(view, span.start + std::min(span.width, 0.0f),
                               std::fabs(span.width));
                });

            build_value_labels(context, look);
        });
    // The stack also lets the mouse through, so presses over the bar reach the slider's own event
    // handler.
    stack.set_hoverable(false);
}

void ParamSlider::build_value_labels(Context& context, LookKey look)
{
    const vorn::params::ParameterRef parameter = control_.parameter();
    const auto steps = parameter.discrete_steps();
    // The step-labels look on a stepped parameter gets a fixed row of steps + 1 labels at i /
    // steps. Two steps give labels at 0, 0.5 and 1. Every other case falls through to a single
    // label.
    if (look.look == SliderLook::StepLabels && steps)
    {
        View& row = vorn::ui::hstack(
            context,
            [&]
            {
                const auto n = static_cast<float>(*steps);
                for (std::size_t i = 0; i <= *steps; ++i)
                {
                    value_label(context, parameter.unit_to_text(true, static_cast<float>(i) / n),
                                "value--multiple");
                }
            });
        fill_and_let_through(row);
        return;
    }
    // When label_override_ holds text, the label shows that text fixed. Otherwise a nested binding
    // keeps the label on the parameter's current value text.
    context.binding<std::optional<std::string>>(
        Lens<std::optional<std::string>>{"ParamSlider:label_override",
                                         [this] { return label_override_; }},
        [parameter](Context& inner, const std::optional<std::string>& override_text)
        {
            auto& label = value_label(inner, "", "value--single");
            if (override_text)
            {
                label.set_text(*override_text);
                return;
            }
            inner.bind<std::string>(label,
                                    Lens<std::string>{"ParamSlider:value_text",
                                                      [parameter] {
                                                          return parameter.unit_to_text(
                                                              true, parameter.raw_unit_value());
                                                      }},
                                    [](View& view, const std::string& text)
                                    { static_cast<vorn::ui::Label&>(view).set_text(text); });
        });
}

void ParamSlider::build_value_entry(Context& context)
{
    const vorn::params::ParameterRef parameter = control_.parameter();
    // The field starts with the current value text. A successful finish bubbles EntrySubmitted
    // with the text; a failed finish or the second callback bubbles EntryCancelled.
    // slider_text_event handles both.
    auto& field = context.add<vorn::ui::TextField>(
        parameter.unit_to_text(true, parameter.raw_unit_value()),
        [](Context& inner, const View& origin, const std::string& text, bool success)
        {
            if (success)
            {
                inner.emit_up(origin, SliderEvent{SliderEvent::Kind::EntrySubmitted, text});
            }
            else
            {
                inner.emit_up(origin, SliderEvent{SliderEvent::Kind::EntryCancelled, {}});
            }
        },
        [](Context& inner, const View& origin) {
            inner.emit_up(origin, SliderEvent{SliderEvent::Kind::EntryCancelled, {}});
        });
    field.add_class("value-entry");
    field.add_class("align_center");
    field.edit_style(
        [](StyleProperties& style)
        {
            style.width = Units::stretch(1.0f);
            style.height = Units::stretch(1.0f);
            style.child_top = Units::stretch(1.0f);
            style.child_bottom = Units::stretch(1.0f);
        });
    // Typing replaces the shown value.
    field.start_editing(context);
}

void ParamSlider::event(Context& context, vorn::ui::Event& event)
{
    // The text event runs first. slider_window_event then skips whatever is already marked
    // handled.
    slider_text_event(context, event);
    slider_window_event(context, event);
}

void ParamSlider::slider_text_event(Context& context, vorn::ui::Event& event)
{
    // Anything that is not a SliderEvent is left for slider_window_event.
    const auto* entry = event.as<SliderEvent>();
    if (entry == nullptr)
    {
        return;
    }
    if (entry->kind == SliderEvent::Kind::EntrySubmitted)
    {
        // Text that does not parse pushes nothing but still closes the field below. Parsed text
        // becomes one whole gesture: begin, value, end.
        if (const auto unit = control_.parameter().text_to_unit(entry->text))
        {
            control_.push_begin(context, *this);
            control_.push_normalized(context, *this, *unit);
            control_.push_end(context, *this);
        }
    }
    // Clearing the flag makes the inner binding build the bar again in place of the field.
    text_input_active_ = false;
    // Also after a submitted entry: the slider must not keep looking active once its field closed.
    set_state(vorn::ui::PseudoState::Active, false);
    event.set_handled();
}

float ParamSlider::scale_factor(const Context& context) const
{
    return static_cast<float>(context.scale_factor());
}

void ParamSlider::set_from_position(Context& context, float t)
{
    const auto steps = control_.parameter().discrete_steps();
    // With equal regions the bar is split into steps + 1 equal parts, one per step value. For two
    // steps, t 0.2 gives round(0.1) / 2 = 0, t 0.5 gives 0.5, and t 0.9 gives round(2.2) / 2 = 1.
    // At the edges, t 0 gives -1/n and t 1 gives (n + 1)/n, which push_normalized clamps.
    if (steps && is_step_look(style_) && equal_regions_)
    {
        const auto n = static_cast<float>(*steps);
        // std::round rounds halves away from zero.
        t = std::round((n + 1.0f) * t - 0.5f) / n;
    }
    control_.push_normalized(context, *this, t);
}

void ParamSlider::press(Context& context, vorn::ui::Event& event)
{
    const vorn::ui::Modifiers modifiers = context.modifiers();
    // Alt opens text entry and starts no gesture; Control runs a whole reset gesture. A press
    // while text entry is active does nothing, yet it is still marked handled.
    if (modifiers.alt)
    {
        text_input_active_ = true;
        set_state(vorn::ui::PseudoState::Active, true);
    }
    else if (modifiers.control)
    {
        control_.reset(context, *this);
    }
    else if (!text_input_active_)
    {
        drag_in_progress_ = true;
        context.capture(*this);
        // The release of Shift must reach the slider.
        context.focus(*this);
        set_state(vorn::ui::PseudoState::Active, true);
        control_.push_begin(context, *this);
        const float x = context.cursor().x;
        // Shift anchors a fine drag at the current value and pushes nothing until the cursor
        // moves. A plain press jumps the value to the cursor at once.
        if (modifiers.shift)
        {
            fine_drag_ = FineDrag{x, control_.parameter().raw_unit_value()};
        }
        else
        {
            fine_drag_.reset();
            set_from_position(context, x_to_normalized(*this, scale_factor(context), x));
        }
    }
    event.set_handled();
}

void ParamSlider::scroll(Context& context, vorn::ui::Event& event, float lines)
{
    // Fractional wheel amounts add up, and only whole lines step. For example, 0.4 three times
    // makes 1.2, which gives one step up and keeps 0.2.
    scroll_accumulator_ += lines;
    if (std::fabs(scroll_accumulator_) < 1.0f)
    {
        event.set_handled();
        return;
    }
    const bool finer = context.modifiers().shift;
    // During a drag, wheel steps join the drag's gesture; otherwise the wheel opens and closes a
    // gesture of its own.
    if (!drag_in_progress_)
    {
        control_.push_begin(context, *this);
    }
    const vorn::params::ParameterRef& parameter = control_.parameter();
    // The steps of one event follow one another from v: the parameter only changes once the host
    // has applied them.
    float v = parameter.raw_unit_value();
    while (scroll_accumulator_ >= 1.0f)
    {
        v = parameter.unit_step_up(finer, v);
        control_.push_normalized(context, *this, v);
        scroll_accumulator_ -= 1.0f;
    }
    while (scroll_accumulator_ <= -1.0f)
    {
        v = parameter.unit_step_down(finer, v);
        control_.push_normalized(context, *this, v);
        scroll_accumulator_ += 1.0f;
    }
    if (!drag_in_progress_)
    {
        control_.push_end(context, *this);
    }
    event.set_handled();
}

void ParamSlider::slider_window_event(Context& context, vorn::ui::Event& event)
{
    using namespace vorn::ui;
    // Events that are already handled are ignored.
    if (event.handled())
    {
        return;
    }
    const auto is_left_or_right = [](MouseButton button)
    { return button == MouseButton::Left || button == MouseButton::Right; };
    if (const auto* press_event = window_event_as<MousePress>(event))
    {
        // A left press starts a press; a right press resets the value to the default.
        if (press_event->button == MouseButton::Left)
        {
            press(context, event);
        }
        else if (press_event->button == MouseButton::Right)
        {
            control_.reset(context, *this);
            event.set_handled();
        }
    }
    else if (const auto* triple = window_event_as<MouseTripleClick>(event))
    {
        // A triple click is treated like a single press of the same button.
        if (triple->button == MouseButton::Left)
        {
            press(context, event);
        }
        else if (triple->button == MouseButton::Right)
        {
            control_.reset(context, *this);
            event.set_handled();
        }
    }
    else if (const auto* double_click = window_event_as<MouseDoubleClick>(event))
    {
        // A double click with either button resets the value, so a left double click starts no
        // drag.
        if (is_left_or_right(double_click->button))
        {
            control_.reset(context, *this);
            event.set_handled();
        }
    }
    else if (const auto* release = window_event_as<MouseRelease>(event))
    {
        // Only a left release that ends a drag closes the gesture and drops the capture.
        if (release->button == MouseButton::Left && drag_in_progress_)
        {
            drag_in_progress_ = false;
            // Idle: no fine drag is left to resume at the next press.
            fine_drag_.reset();
            context.release_capture(*this);
            set_state(PseudoState::Active, false);
            control_.push_end(context, *this);
            event.set_handled();
        }
    }
    else if (const auto* move = window_event_as<MouseMove>(event))
    {
        // Moves matter only during a drag.
        if (!drag_in_progress_)
        {
            return;
        }
        float x = move->x;
        // The anchor is taken from the current value and cursor the first time Shift is held
        // during a drag. The position is then the anchor value's x plus the scaled offset: at s 1,
        // an anchor at x 200 and a 50-unit move give 205.
        if (context.modifiers().shift)
        {
            if (!fine_drag_)
            {
                fine_drag_ = FineDrag{move->x, control_.parameter().raw_unit_value()};
            }
            const float s = scale_factor(context);
            x = normalized_to_x(*this, s, fine_drag_->start_value) +
                (move->x - fine_drag_->start_x) * fine_drag_speed * s;
        }
        else
        {
            // Without Shift the anchor is dropped, and the value follows the cursor directly.
            fine_drag_.reset();
        }
        set_from_position(context, x_to_normalized(*this, scale_factor(context), x));
    }
    else if (const auto* wheel = window_event_as<MouseScroll>(event))
    {
        // wheel->y is taken as lines; scroll_enabled_ gates the wheel, so when it is off the wheel
        // event is left unhandled.
        if (scroll_enabled_)
        {
            scroll(context, event, wheel->y);
        }
    }
    else if (const auto* key = window_event_as<KeyRelease>(event))
    {
        // The focus taken at press delivers this release. It drops the fine drag and moves the
        // value to the cursor at once, without waiting for the next move.
        if (key->key == Key::Shift && drag_in_progress_ && fine_drag_)
        {
            fine_drag_.reset();
            set_from_position(context,
                              x_to_normalized(*this, scale_factor(context), context.cursor().x));
        }
    }
}

} // namespace vorn_prellix::widgets

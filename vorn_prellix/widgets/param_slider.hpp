#pragma once

#include "vorn_prellix/widgets/param_control.hpp"
#include "vorn_prellix/widgets/slider_look.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <optional>
#include <string>

namespace vorn_prellix::widgets
{

// The slider's own events, from its text field to the slider.
struct SliderEvent
{
    enum class Kind
    {
        // The user confirmed the typed text.
        EntrySubmitted,
        // The user left the text field without confirming a text.
        EntryCancelled,
    };
    Kind kind = Kind::EntryCancelled;
    std::string text;
};

// A horizontal bar (element "param-slider") that shows one parameter's value as a filled span and
// as text, a modulation as a second span, and turns into a text field to type a value in. Mouse,
// wheel and keys become parameter gestures through its ParamControl; the value it shows is read
// from the parameter whenever the tree's bindings are evaluated.
class ParamSlider final : public vorn::ui::View
{
public:
    // Builds the slider (look CentreFill) and its content under the context's build parent.
    static ParamSlider& create(vorn::ui::Context& context, vorn::params::ParameterRef parameter);
    // Sets the look of a slider; does nothing to any other view. Returns the view.
    static vorn::ui::View& set_look(vorn::ui::View& view, SliderLook look, bool equal_regions);

    explicit ParamSlider(vorn::params::ParameterRef parameter);

    [[nodiscard]] const ParamControl& control() const { return control_; }
    [[nodiscard]] SliderLook look() const { return style_; }
    [[nodiscard]] bool equal_regions() const { return equal_regions_; }
    [[nodiscard]] bool text_input_active() const { return text_input_active_; }
    [[nodiscard]] bool drag_in_progress() const { return drag_in_progress_; }
    [[nodiscard]] bool fine_dragging() const { return fine_drag_.has_value(); }
    [[nodiscard]] float scroll_accumulator() const { return scroll_accumulator_; }

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

    // The unit value for a cursor at normalized position t: with an equal-region step look the
    // value of the region under it.
    void set_from_position(vorn::ui::Context& context, float t);

private:
    struct FineDrag
    {
        float start_x = 0.0f;
        float start_value = 0.0f;
    };
    // Two looks are the same when their values are, and for the step looks their equal_regions.
    struct LookKey
    {
        SliderLook look = SliderLook::CentreFill;
        bool equal_regions = false;
        friend bool operator==(const LookKey& a, const LookKey& b)
        {
            const bool steps = a.look == SliderLook::StepFill || a.look == SliderLook::StepLabels;
            return a.look == b.look && (!steps || a.equal_regions == b.equal_regions);
        }
    };

    void build_content(vorn::ui::Context& context);
    void build_bar(vorn::ui::Context& context, LookKey look);
    void build_value_labels(vorn::ui::Context& context, LookKey look);
    void build_value_entry(vorn::ui::Context& context);
    void slider_text_event(vorn::ui::Context& context, vorn::ui::Event& event);
    void slider_window_event(vorn::ui::Context& context, vorn::ui::Event& event);
    void press(vorn::ui::Context& context, vorn::ui::Event& event);
    void scroll(vorn::ui::Context& context, vorn::ui::Event& event, float lines);
    [[nodiscard]] float scale_factor(const vorn::ui::Context& context) const;

    ParamControl control_;
    std::optional<std::string> label_override_;
    std::optional<FineDrag> fine_drag_;
    float scroll_accumulator_ = 0.0f;
    SliderLook style_ = SliderLook::CentreFill;
    bool equal_regions_ = false;
    bool text_input_active_ = false;
    bool drag_in_progress_ = false;
    bool scroll_enabled_ = true;
};

} // namespace vorn_prellix::widgets

#pragma once

#include "vorn_ui/style/selector.hpp"
#include "vorn_ui/style/style_sheet.hpp"
#include "vorn_ui/tree/computed_style.hpp"
#include "vorn_ui/tree/view.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::ui::style
{

// The cascade: computes every view's ComputedStyle from the style sheets, the view's own styles
// and its parent's, and lets the animatable properties (background-color, color, border-color,
// opacity) glide to new values where a transition asks for it. Main thread only.
//
// For each view, from lowest to highest: the defaults of ComputedStyle, with color, font_family,
// font_size and font_weight taken from the parent instead (the root takes the default font
// families); the view's kind style; the rules whose selectors match, by specificity, then sheet
// order, then rule order; the view's inline style.
//
// A restyle computes again only the views whose style can have changed: those whose classes,
// states, inline style or children changed (View::take_style_changed), those below a view whose
// inherited values changed, and those below a view whose states or classes changed when a selector
// tests states or classes of ancestors. A view's kind style is set by its constructor and never
// changes.
class StyleEngine
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // With `default_theme`, the toolkit's own sheet (default_theme.hpp) comes first.
    explicit StyleEngine(bool default_theme);

    // Parses a sheet and appends it, or answers why it was refused (and adds nothing).
    // The tree needs a restyle to show it.
    [[nodiscard]] std::optional<std::string> add_sheet(std::string_view text);

    // The root's font families when no rule sets any. The tree needs a restyle to show them.
    void set_default_font_families(std::vector<std::string> families);

    // Computes the style of `root` (a view of a Tree) and of every view below it, hidden ones
    // included, and stores it with View::set_computed. A view styled for the first time takes its
    // values at once; afterwards a change of an animatable property's value starts a transition
    // from the value shown at `now` when the new style has one for that property. A view whose
    // colour no style sets shows the colour its parent shows, during the parent's transition too.
    // Forgets the views that left the tree.
    void restyle(View& root, TimePoint now);

    // Moves running transitions on to `now` (after a restyle, every frame); answers whether any
    // still runs. Costs nothing when none does.
    [[nodiscard]] bool animate(View& root, TimePoint now);

private:
    // A selector of a rule, filed under its subject's first class, else its element name.
    struct Entry
    {
        const Selector* selector = nullptr;
        const StyleProperties* properties = nullptr;
        Specificity specificity;
        std::size_t order = 0; // of the rule, over all sheets
    };
    // A value gliding linearly from `from` to `to`; opacity travels in the alpha component.
    struct Glide
    {
        Color from;
        Color to;
        TimePoint start;
        std::chrono::milliseconds duration{0};
        bool running = false;

        [[nodiscard]] Color at(TimePoint now) const;
        [[nodiscard]] bool done(TimePoint now) const { return now - start >= duration; }
    };
    static constexpr std::size_t animated_count = 4; // AnimatedProperty's values
    struct ViewState
    {
        // The cascade's last values, before transitions.
        std::array<Color, animated_count> targets{};
        std::array<Glide, animated_count> glides{};
        // No style sets the colour: it follows the colour the parent shows.
        bool inherits_color = true;
        // The selectors whose subject fits the view's element and classes, in cascade order
        // (specificity, then order), gathered for these classes and this generation.
        std::vector<const Entry*> candidates;
        std::vector<std::string> classes;
        std::uint8_t states = 0;
        std::size_t generation = 0;
    };
    // What changed above a view in this restyle.
    struct Above
    {
        const View* parent = nullptr;
        Color parent_target_color; // the parent's colour before transitions
        bool inherited_changed = false;
        bool states_changed = false;
        bool classes_changed = false;
    };
    struct NameHash
    {
        using is_transparent = void;
        [[nodiscard]] std::size_t operator()(std::string_view name) const
        {
            return std::hash<std::string_view>{}(name);
        }
    };
    using Index = std::unordered_map<std::string, std::vector<Entry>, NameHash, std::equal_to<>>;

    void rebuild_index();
    void gather_candidates(const View& view, ViewState& state) const;
    void style_view(View& view, const Above& above, TimePoint now);
    // Computes the view's style again; answers whether the values its children inherit changed.
    [[nodiscard]] bool compute(View& view, ViewState& state, bool first_time, const Above& above,
                               TimePoint now);
    void animate_view(View& view, const View* parent, TimePoint now);
    void forget_gone_views(const Tree& tree);

    std::vector<StyleRule> rules_; // of every sheet, in order
    Index by_class_;
    Index by_element_;
    std::vector<Entry> universal_;
    // Whether a selector tests states or classes of a view's ancestors.
    bool ancestor_states_matter_ = false;
    bool ancestor_classes_matter_ = false;
    std::vector<std::string> default_font_families_;
    // Counts changes of the sheets and the default font families; a view styled under an older
    // generation is styled again.
    std::size_t generation_ = 1;

    std::unordered_map<ViewId, ViewState> states_;
    std::size_t running_ = 0; // glides running over all views
    std::size_t visited_ = 0; // views the last restyle reached

    // Reused from view to view, so that styling allocates only when a style changes.
    ComputedStyle next_;
};

} // namespace vorn::ui::style

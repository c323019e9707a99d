/*
 * Runs the cascade over a view tree and drives the transitions of the four animatable properties.
 * add_sheet appends rules, and rebuild_index files every selector in three indexes and bumps the
 * generation. restyle walks the tree top-down through style_view, which gathers a view's candidate
 * selectors again only when its classes changed or its generation is stale, and calls compute only
 * when something that could alter its style changed. compute layers the cascade, then starts,
 * moves or stops each property's Glide. animate moves the glides on each frame without running the
 * cascade, and running_ counts running glides over all views so it can return at once when there
 * are none.
 */
#include "vorn_ui/style/style_engine.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_ui/style/default_theme.hpp"
#include "vorn_ui/style/sheet_parser.hpp"
#include "vorn_ui/tree/tree.hpp"

#include <algorithm>
#include <utility>

namespace vorn::ui::style
{
namespace
{

// The order in which compute and animate_view visit the properties; each one's slot must be below
// animated_count, since it indexes ViewState's targets and glides.
constexpr std::array<AnimatedProperty, 4> animated_properties{
    AnimatedProperty::BackgroundColor,
    AnimatedProperty::Color,
    AnimatedProperty::BorderColor,
    AnimatedProperty::Opacity,
};

[[nodiscard]] std::size_t slot(AnimatedProperty property)
{
    // The enumerator's value is the array index.
    return static_cast<std::size_t>(property);
}

// An animatable value as a colour; opacity travels in the alpha component.
[[nodiscard]] Color read(const ComputedStyle& style, AnimatedProperty property)
{
    switch (property)
    {
    case AnimatedProperty::BackgroundColor:
        return style.background_color;
    case AnimatedProperty::Color:
        return style.color;
    case AnimatedProperty::BorderColor:
        return style.border_color;
    case AnimatedProperty::Opacity:
        // Opacity is carried in alpha with zero colour components, so Glide can mix it like any
        // colour and write takes only alpha back.
        return {0.0f, 0.0f, 0.0f, style.opacity};
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

void write(ComputedStyle& style, AnimatedProperty property, const Color& value)
{
    switch (property)
    {
    case AnimatedProperty::BackgroundColor:
        style.background_color = value;
        return;
    case AnimatedProperty::Color:
        style.color = value;
        return;
    case AnimatedProperty::BorderColor:
        style.border_color = value;
        return;
    case AnimatedProperty::Opacity:
        style.opacity = value.a;
        return;
    }
}

// The duration of the style's transition for `property` (the last one named wins), 0 for none.
[[nodiscard]] std::chrono::milliseconds transition_for(const ComputedStyle& style,
                                                       AnimatedProperty property)
{
    // Zero when the style names no transition for the property, which compute treats as jumping at
    // once.
    std::chrono::milliseconds duration{0};
    for (const Transition& transition : style.transitions)
    {
        if (transition.property == property)
        {
            // No break, so of `opacity 100ms, opacity 0.2s` the 200 ms wins.
            duration = transition.duration;
        }
    }
    return duration;
}

template <typename T>
void take(T& into, const std::optional<T>& from)
{
    if (from)
    {
        // An unset optional leaves the lower layer's value in place, which is what lets compute
        // stack defaults, kind style, rules and inline style.
        into = *from;
    }
}

// Every property that `properties` sets replaces the style's.
void apply(ComputedStyle& style, const StyleProperties& properties)
{
    take(style.background_color, properties.background_color);
    take(style.color, properties.color);
    take(style.border_color, properties.border_color);
    take(style.border_width_px, properties.border_width_px);
    take(style.border_radius_px, properties.border_radius_px);
    take(style.opacity, properties.opacity);
    take(style.font_family, properties.font_family);
    take(style.font_size, properties.font_size);
    take(style.font_weight, properties.font_weight);
    take(style.layout_type, properties.layout_type);
    take(style.position_type, properties.position_type);
    take(style.display, properties.display);
    take(style.left, properties.left);
    take(style.right, properties.right);
    take(style.top, properties.top);
    take(style.bottom, properties.bottom);
    take(style.width, properties.width);
    take(style.height, properties.height);
    take(style.min_width, properties.min_width);
    take(style.min_height, properties.min_height);
    take(style.child_left, properties.child_left);
    take(style.child_right, properties.child_right);
    take(style.child_top, properties.child_top);
    take(style.child_bottom, properties.child_bottom);
    take(style.row_between, properties.row_between);
    take(style.col_between, properties.col_between);
    take(style.z_index, properties.z_index);
    // The transition list is replaced whole, never merged with the lower layer's list.
    take(style.transitions, properties.transitions);
}

} // namespace

Color StyleEngine::Glide::at(TimePoint now) const
{
    // A zero duration is done at once, so the division below never sees a zero total.
    if (done(now))
    {
        return to;
    }
    // In milliseconds, so that whole milliseconds divide exactly.
    const std::chrono::duration<float, std::milli> elapsed = now - start;
    const std::chrono::duration<float, std::milli> total = duration;
    // For example a 200 ms glide read 50 ms after its start mixes with 0.25; the clamp guards a
    // `now` earlier than the start.
    return mix(from, to, std::clamp(elapsed / total, 0.0f, 1.0f));
}

StyleEngine::StyleEngine(bool default_theme)
{
    if (default_theme)
    {
        // The theme is added first, so its rules get the lowest orders and any later sheet wins
        // over it at equal specificity.
        if (const auto error = add_sheet(default_theme_sheet()))
        {
            vorn::fatal("The toolkit's default theme does not parse: " + *error);
        }
    }
}

std::optional<std::string> StyleEngine::add_sheet(std::string_view text)
{
    ParseResult parsed = parse_sheet(text);
    if (auto* error = std::get_if<SheetError>(&parsed))
    {
        // A refused sheet returns before rules_ is touched, so nothing of it is added.
        return std::move(error->message);
    }
    auto& sheet = std::get<StyleSheet>(parsed);
    // Appending can move the stored rules, so the Entry pointers into them are stale until
    // rebuild_index runs.
    rules_.insert(rules_.end(), std::make_move_iterator(sheet.rules.begin()),
                  std::make_move_iterator(sheet.rules.end()));
    // The new generation makes every view gather its candidates again, because those point into
    // the index vectors rebuilt here.
    rebuild_index();
    return std::nullopt;
}

void StyleEngine::set_default_font_families(std::vector<std::string> families)
{
    default_font_families_ = std::move(families);
    // Only the generation changes; views pick the families up in their next restyle, since each
    // one is then stale.
    ++generation_;
}

void StyleEngine::rebuild_index()
{
    by_class_.clear();
    by_element_.clear();
    universal_.clear();
    ancestor_states_matter_ = false;
    ancestor_classes_matter_ = false;
    ++generation_;
    // `order` is the rule's place in rules_, over all sheets, not StyleRule::order, so a later
    // sheet's rule beats an earlier one at equal specificity.
    for (std::size_t order = 0; order < rules_.size(); ++order)
    {
        const StyleRule& rule = rules_[order];
        for (const Selector& selector : rule.selectors)
        {
            // Every compound but the last is an ancestor's test; any state or class test there
            // means a change above a view can change whether the view matches.
            for (std::size_t i = 0; i + 1 < selector.compounds.size(); ++i)
            {
                ancestor_states_matter_ =
                    ancestor_states_matter_ || selector.compounds[i].states != 0;
                ancestor_classes_matter_ =
                    ancestor_classes_matter_ || !selector.compounds[i].classes.empty();
            }
            const Entry entry{&selector, &rule.properties, selector.specificity(), order};
            const CompoundSelector& subject = selector.subject();
            // A selector is filed once, under its subject's first class, else its element, else as
            // universal; gather_candidates checks the rest of the subject.
            if (!subject.classes.empty())
            {
                by_class_[subject.classes.front()].push_back(entry);
            }
            else if (!subject.element.empty())
            {
                by_element_[subject.element].push_back(entry);
            }
            else
            {
                universal_.push_back(entry);
            }
        }
    }
}

void StyleEngine::gather_candidates(const View& view, ViewState& state) const
{
    state.candidates.clear();
    // Keeps an entry when the view has the subject's element (if it names one) and all its
    // classes; states and combinators are left to Selector::matches in compute.
    const auto consider = [&](const std::vector<Entry>& entries)
    {
        for (const Entry& entry : entries)
        {
            const CompoundSelector& subject = entry.selector->subject();
            const bool fits =
                (subject.element.empty() || subject.element == view.element()) &&
                std::all_of(subject.classes.begin(), subject.classes.end(),
                            [&](const std::string& name) { return view.has_class(name); });
            if (fits)
            {
                state.candidates.push_back(&entry);
            }
        }
    };
    consider(universal_);
    if (const auto found = by_element_.find(view.element()); found != by_element_.end())
    {
        consider(found->second);
    }
    // A class selector can only fit a view that has its first class, so only the buckets of the
    // view's own classes are searched.
    for (const std::string& name : view.classes())
    {
        if (const auto found = by_class_.find(name); found != by_class_.end())
        {
            consider(found->second);
        }
    }
    // A rule that matches through two of its selectors is applied twice; the second time, at the
    // higher specificity, gives what CSS gives.
    std::sort(state.candidates.begin(), state.candidates.end(),
              [](const Entry* a, const Entry* b)
              {
                  // Sorted ascending, so compute applies the strongest rule last and it overwrites
                  // the weaker ones.
                  return a->specificity != b->specificity ? a->specificity < b->specificity
                                                          : a->order < b->order;
              });
}

void StyleEngine::restyle(View& root, TimePoint now)
{
    const Tree* tree = root.tree();
    if (tree == nullptr)
    {
        // The tree is needed to tell which stored states belong to views that left it.
        vorn::fatal("StyleEngine::restyle needs a view that belongs to a tree");
    }
    visited_ = 0;
    style_view(root, Above{}, now);
    // Every visited view has a state, so more states than visits means some state may belong to a
    // view no longer reached; only then is the tree searched.
    if (states_.size() > visited_)
    {
        forget_gone_views(*tree);
    }
}

void StyleEngine::style_view(View& view, const Above& above, TimePoint now)
{
    ++visited_;
    // A view seen for the first time gets a default state, and first_time makes compute take its
    // values without transitions.
    const auto [found, first_time] = states_.try_emplace(view.id());
    ViewState& state = found->second;
    const bool changed_itself = view.take_style_changed();
    const bool stale = state.generation != generation_;
    // Starts with the colour target of the last cascade, which children inherit when this view is
    // not computed again.
    Above below{&view, state.targets[slot(AnimatedProperty::Color)]};
    if (changed_itself || stale)
    {
        // Compared before the stored states and classes are updated, so the flags tell children
        // what changed in this pass.
        below.states_changed = state.states != view.states();
        below.classes_changed = state.classes != view.classes();
        state.states = view.states();
        // A change of states alone keeps the candidates, since their gathering does not look at
        // states.
        if (below.classes_changed || stale)
        {
            state.classes = view.classes();
            gather_candidates(view, state);
            state.generation = generation_;
        }
    }
    // Ancestor state or class changes matter only when some selector tests ancestors; otherwise an
    // unchanged view is skipped, though its children are still walked.
    if (first_time || changed_itself || stale || above.inherited_changed ||
        (above.states_changed && ancestor_states_matter_) ||
        (above.classes_changed && ancestor_classes_matter_))
    {
        below.inherited_changed = compute(view, state, first_time, above, now);
        below.parent_target_color = state.targets[slot(AnimatedProperty::Color)];
    }
    // The flags gather down the tree, so a grandchild sees an ancestor's change even when the view
    // between was not computed again.
    below.states_changed = below.states_changed || above.states_changed;
    below.classes_changed = below.classes_changed || above.classes_changed;
    for (const auto& child : view.children())
    {
        style_view(*child, below, now);
    }
}

bool StyleEngine::compute(View& view, ViewState& state, bool first_time, const Above& above,
                          TimePoint now)
{
    const View* parent = above.parent;
    // Reset from static defaults each time; next_ keeps its buffers, so copying in allocates only
    // when a value grows.
    static const ComputedStyle defaults;
    ComputedStyle& next = next_;
    next = defaults;
    if (parent != nullptr)
    {
        // The parent's target rather than its shown colour, so the child's target does not follow
        // the parent's transition; the shown colour follows it below through inherits_color.
        next.color = above.parent_target_color;
        next.font_family = parent->computed().font_family;
        next.font_size = parent->computed().font_size;
        next.font_weight = parent->computed().font_weight;
    }
    else
    {
        // A view styled with no parent above it takes the engine's default families.
        next.font_family = default_font_families_;
    }

    // Tracks whether any layer sets colour; a view with none follows the colour its parent shows.
    bool color_set = view.kind_style().color.has_value() || view.inline_style().color.has_value();
    apply(next, view.kind_style());
    for (const Entry* entry : state.candidates)
    {
        if (entry->selector->matches(view))
        {
            apply(next, *entry->properties);
            color_set = color_set || entry->properties->color.has_value();
        }
    }
    apply(next, view.inline_style());

    const ComputedStyle& shown = view.computed();
    // Checked against state.targets before the loop below updates them; fonts are compared with
    // the shown style, since they never glide.
    const bool inherited_changed =
        first_time || next.color != state.targets[slot(AnimatedProperty::Color)] ||
        next.font_family != shown.font_family || next.font_size != shown.font_size ||
        next.font_weight != shown.font_weight;
    state.inherits_color = !color_set && parent != nullptr;
    for (const AnimatedProperty property : animated_properties)
    {
        const Color target = read(next, property);
        Color& last_target = state.targets[slot(property)];
        Glide& glide = state.glides[slot(property)];
        // A first styling, or an unchanged target, never starts a transition.
        if (!first_time && target != last_target)
        {
            const auto duration = transition_for(next, property);
            if (duration.count() > 0)
            {
                // Starting from the running glide's current value lets a transition change course
                // mid-way without a jump.
                const Color from = glide.running ? glide.at(now) : read(shown, property);
                // A glide that already ran is replaced, not counted again.
                running_ += glide.running ? 0 : 1;
                glide = Glide{from, target, now, duration, true};
            }
            else if (glide.running)
            {
                // A change with no transition cuts the glide off, and the new target shows at
                // once.
                glide.running = false;
                --running_;
            }
        }
        last_target = target;
        if (glide.running)
        {
            write(next, property, glide.at(now));
            if (glide.done(now))
            {
                glide.running = false;
                --running_;
            }
        }
        else if (property == AnimatedProperty::Color && state.inherits_color)
        {
            // parent is non-null here, since inherits_color needs a parent; the parent was
            // computed first in this walk, so this is its colour for `now`.
            next.color = parent->computed().color;
        }
    }

    // An unchanged style is not stored again.
    if (next != shown)
    {
        view.set_computed(next);
    }
    return inherited_changed;
}

bool StyleEngine::animate(View& root, TimePoint now)
{
    // Without running glides nothing moves, so the tree is not walked.
    if (running_ == 0)
    {
        return false;
    }
    animate_view(root, nullptr, now);
    return running_ > 0;
}

void StyleEngine::animate_view(View& view, const View* parent, TimePoint now)
{
    // A view never styled has no state and keeps its style, but its children are still walked.
    if (const auto found = states_.find(view.id()); found != states_.end())
    {
        ViewState& state = found->second;
        // All four values are gathered first, so the style is copied and stored at most once per
        // view.
        std::array<Color, animated_count> shown{};
        bool changed = false;
        for (const AnimatedProperty property : animated_properties)
        {
            Glide& glide = state.glides[slot(property)];
            Color value = read(view.computed(), property);
            if (glide.running)
            {
                value = glide.at(now);
                if (glide.done(now))
                {
                    glide.running = false;
                    --running_;
                }
            }
            else if (property == AnimatedProperty::Color && state.inherits_color &&
                     parent != nullptr)
            {
                value = parent->computed().color;
            }
            changed = changed || value != read(view.computed(), property);
            shown[slot(property)] = value;
        }
        if (changed)
        {
            ComputedStyle next = view.computed();
            for (const AnimatedProperty property : animated_properties)
            {
                write(next, property, shown[slot(property)]);
            }
            view.set_computed(std::move(next));
        }
    }
    for (const auto& child : view.children())
    {
        animate_view(*child, &view, now);
    }
}

void StyleEngine::forget_gone_views(const Tree& tree)
{
    for (auto state = states_.begin(); state != states_.end();)
    {
        // The state is kept while its view is still in the tree.
        if (tree.find(state->first) != nullptr)
        {
            ++state;
            continue;
        }
        for (const Glide& glide : state->second.glides)
        {
            // Glides of a forgotten view are taken off running_, so animate still sees the count
            // of glides that can move.
            running_ -= glide.running ? 1 : 0;
        }
        state = states_.erase(state);
    }
}

} // namespace vorn::ui::style

#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/tree/computed_style.hpp"
#include "vorn_ui/tree/style_properties.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui
{

class Context;
class Event;
class Tree;
struct DrawContext;
struct MeasureContext;

// Identifies a view for as long as the tree lives; never reused. 0 is no view.
using ViewId = std::uint64_t;

// The interaction states that style-sheet selectors test (`:hover`, `:active`, `:checked`);
// `Focus` marks the view that holds the keyboard focus.
enum class PseudoState : std::uint8_t
{
    Hover = 1 << 0,
    Active = 1 << 1,
    Checked = 1 << 2,
    Focus = 1 << 3,
};

// One node of the retained view tree: an element name and classes for the style sheets, states,
// an inline style, the computed style and the layout's result, and its children, which it owns.
// Subclasses react to events and draw themselves. Main thread only.
class View
{
public:
    explicit View(std::string element);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    [[nodiscard]] ViewId id() const { return id_; }
    [[nodiscard]] const std::string& element() const { return element_; }

    [[nodiscard]] const std::vector<std::string>& classes() const { return classes_; }
    [[nodiscard]] bool has_class(std::string_view name) const;
    // Adds a class (once); returns the view for builder chains.
    View& add_class(std::string name);
    void toggle_class(std::string_view name, bool present);

    [[nodiscard]] std::uint8_t states() const { return states_; }
    [[nodiscard]] bool has_state(PseudoState state) const;
    void set_state(PseudoState state, bool on);

    // A view that refuses the hover is never the target of mouse events: they go to the view
    // below it (usually its parent).
    [[nodiscard]] bool hoverable() const { return hoverable_; }
    View& set_hoverable(bool hoverable);

    // The style set in code; it wins over every style-sheet rule.
    [[nodiscard]] const StyleProperties& inline_style() const { return inline_style_; }
    View& edit_style(const std::function<void(StyleProperties&)>& edit);
    // The defaults of the view's kind (a label's auto size); every style-sheet rule wins over them.
    [[nodiscard]] const StyleProperties& kind_style() const { return kind_style_; }

    // Written by the cascade and by transitions.
    [[nodiscard]] const ComputedStyle& computed() const { return computed_; }
    void set_computed(ComputedStyle style);
    // Whether the view's classes, states, inline style or children changed since the cascade last
    // asked; asking clears it. Lets the cascade pass over views whose style cannot have changed.
    [[nodiscard]] bool take_style_changed();

    // The layout's result in physical pixels: the view's box, and the box of its content (a
    // label's text) placed by its child spaces.
    [[nodiscard]] Rect bounds() const { return bounds_; }
    [[nodiscard]] Rect content_bounds() const { return content_bounds_; }
    void set_layout(Rect bounds, Rect content_bounds);

    [[nodiscard]] View* parent() const { return parent_; }
    [[nodiscard]] bool is_root() const { return parent_ == nullptr; }
    [[nodiscard]] const std::vector<std::unique_ptr<View>>& children() const { return children_; }
    // Appends a child and returns it.
    View& add_child(std::unique_ptr<View> child);
    // Destroys every child (and their subtrees).
    void remove_children();

    // The tree the view belongs to; null until it is added to one.
    [[nodiscard]] Tree* tree() const { return tree_; }

    // Asks for the view's area to be drawn again at the next frame.
    void request_redraw();

    // The size of the view's own content in physical pixels, for `auto` sizes: none for a view
    // without content (its children's extent counts instead). `max_width` limits wrapping text.
    [[nodiscard]] virtual std::optional<Size> measure_content(const MeasureContext& context,
                                                              std::optional<float> max_width) const;
    // Handles an event that reaches the view (as its target or bubbling up through it).
    virtual void event(Context& context, Event& event);
    // Draws what the view shows beyond its background and border (which the renderer draws).
    virtual void draw(DrawContext& context) const;

protected:
    // For subclasses' constructors.
    StyleProperties& kind_style_mut() { return kind_style_; }

private:
    friend class Tree;

    void attach(Tree* tree, View* parent);
    void mark_restyle();
    void mark_relayout();

    ViewId id_ = 0;
    std::string element_;
    std::vector<std::string> classes_;
    std::uint8_t states_ = 0;
    bool style_changed_ = true;
    bool hoverable_ = true;
    StyleProperties inline_style_;
    StyleProperties kind_style_;
    ComputedStyle computed_;
    Rect bounds_;
    Rect content_bounds_;
    View* parent_ = nullptr;
    Tree* tree_ = nullptr;
    std::vector<std::unique_ptr<View>> children_;
};

} // namespace vorn::ui

#pragma once

#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/tree/view.hpp"

#include <memory>
#include <unordered_map>
#include <utility>

namespace vorn::ui
{

// Owns the root view and keeps what the frame needs to know about the views: an id lookup (events
// name their target by id, and a rebuilt part of the tree may have destroyed it), and what must be
// redone: the cascade, the layout, and the area to draw again. Main thread only.
class Tree
{
public:
    // The root view's element name; `:root` selects it.
    static constexpr const char* root_element = "window";

    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    [[nodiscard]] View& root() { return *root_; }
    [[nodiscard]] const View& root() const { return *root_; }
    // The view with `id`, or null when there is none (any more).
    [[nodiscard]] View* find(ViewId id) const;

    void mark_restyle() { restyle_ = true; }
    void mark_relayout() { relayout_ = true; }
    // Clears and returns the flag.
    [[nodiscard]] bool take_restyle() { return std::exchange(restyle_, false); }
    [[nodiscard]] bool take_relayout() { return std::exchange(relayout_, false); }
    [[nodiscard]] bool restyle_pending() const { return restyle_; }
    [[nodiscard]] bool relayout_pending() const { return relayout_; }

    // Adds an area (physical pixels) to draw again.
    void add_damage(Rect area) { damage_ = damage_.united(area); }
    [[nodiscard]] Rect damage() const { return damage_; }
    [[nodiscard]] Rect take_damage() { return std::exchange(damage_, Rect{}); }

private:
    friend class View;

    void register_view(View& view);
    void unregister_view(const View& view);

    std::unordered_map<ViewId, View*> views_;
    ViewId next_id_ = 1;
    bool restyle_ = true;
    bool relayout_ = true;
    Rect damage_;
    std::unique_ptr<View> root_;
};

} // namespace vorn::ui

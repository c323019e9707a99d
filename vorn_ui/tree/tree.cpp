/*
 * Creates and attaches the root view, and keeps the id map that views fill and empty themselves.
 */
#include "vorn_ui/tree/tree.hpp"

namespace vorn::ui
{

Tree::Tree() : root_(std::make_unique<View>(root_element))
{
    root_->attach(this, nullptr);
}

Tree::~Tree()
{
    root_.reset();
}

View* Tree::find(ViewId id) const
{
    const auto found = views_.find(id);
    return found == views_.end() ? nullptr : found->second;
}

void Tree::register_view(View& view)
{
    // Ids start at 1 and only grow, so none repeats and 0 never names a view.
    view.id_ = next_id_++;
    views_.emplace(view.id_, &view);
}

void Tree::unregister_view(const View& view)
{
    views_.erase(view.id_);
}

} // namespace vorn::ui
